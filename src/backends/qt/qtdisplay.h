// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace orvanto::qt {

// Where Qt can show windows, as far as that can be told before Qt starts.
struct DisplayCheck {
    // Why Qt could not show a window here (Qt would abort): no X11 or Wayland display named, or
    // none named that answers. One line for the user.
    std::optional<std::string> problem;
    // The Wayland display named does not answer but the X11 display does: Qt is to use X11
    // rather than try Wayland first and say so in several lines.
    bool useX11 = false;
};

// Checks the displays that the environment names. A Wayland display is a socket that is tried
// with a connect that never waits; an X11 display must answer Xlib's connection. An explicitly
// chosen platform other than X11 or Wayland (offscreen, vnc...) is left to Qt.
DisplayCheck checkDisplay();

}  // namespace orvanto::qt
