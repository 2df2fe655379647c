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
    // Qt is to take the Wayland display, where a program may not open a popup menu without the
    // user's click. What the running copy actually took, QGuiApplication::platformName() says.
    bool wayland = false;
};

// Said on stderr when `orvanto --menu` asks on Wayland, which then shows the settings instead.
inline constexpr const char* kNoMenuWithoutClick =
    "orvanto: on Wayland a program may not open its menu without your click; the settings window "
    "opens instead.";

// Checks the displays that the environment names. A Wayland display is a socket that is tried
// with a connect that never waits; an X11 display must answer Xlib's connection. An explicitly
// chosen platform other than X11 or Wayland (offscreen, vnc...) is left to Qt.
DisplayCheck checkDisplay();

}  // namespace orvanto::qt
