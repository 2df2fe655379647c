// SPDX-License-Identifier: MIT
#pragma once

#include <array>

namespace orvanto::qt {

// Faces the windows name that a desktop may lack, each with the faces drawn with the same
// metrics, best first (unused places are null): a backend whose fonts are matched by name takes
// the first it has.
struct LookAlikeFace {
    const char* face;
    std::array<const char*, 4> lookAlikes;
};

inline constexpr LookAlikeFace kLookAlikeFaces[] = {
    {"MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial"}},
    {"Comic Sans MS", {"Comic Neue", "Comic Relief", nullptr, nullptr}},
};

}  // namespace orvanto::qt
