// SPDX-License-Identifier: MIT
#pragma once

#include "platform/window.h"

namespace orvanto {

// The font of the program's windows, where a control names none.
inline const platform::Font kFormFont{"MS Sans Serif", 8.25, false};

}  // namespace orvanto
