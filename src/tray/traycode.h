// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>

namespace orvanto {

// The unit a window measures its coordinates in.
enum class ScaleMode { Twips, Pixels };

// The mouse code that a tray notification carries in a pointer move's horizontal coordinate:
// the coordinate itself in pixels, or in twips divided by twips per pixel, rounded to nearest.
inline long trayCode(double x, ScaleMode unit, double twipsPerPixelX) {
    return unit == ScaleMode::Pixels ? std::lround(x) : std::lround(x / twipsPerPixelX);
}

}  // namespace orvanto
