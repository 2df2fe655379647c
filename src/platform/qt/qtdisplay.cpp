// SPDX-License-Identifier: MIT
#include "platform/qt/qtdisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

namespace orvanto::qt {

namespace {

// Tells whether Qt would find a display, going by the environment, and returns one line for the
// user if not. This helper treats an unset variable like an empty one. A platform other than X11
// or Wayland passes unchecked.
std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::optional<std::string> missingDisplay() {
    const std::string_view platform = variable("QT_QPA_PLATFORM");
    const bool windowSystem =
        platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
    if (!windowSystem) return std::nullopt;
    const std::string_view x11 = variable("DISPLAY");
    if (x11.empty() && variable("WAYLAND_DISPLAY").empty()) {
        return "Orvanto needs a graphical desktop, and there is none here (neither DISPLAY nor "
               "WAYLAND_DISPLAY is set).";
    }
    // Wayland, or X11 when Wayland is not there, is left to Qt; an X11 display alone must answer.
    if (!variable("WAYLAND_DISPLAY").empty() || platform.starts_with("wayland"))
        return std::nullopt;
    // Reached only when DISPLAY is set and WAYLAND_DISPLAY is not. The null name makes Xlib read
    // DISPLAY itself, and the connection is closed again at once.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return "Orvanto needs a graphical desktop, and the display \"" + std::string(x11) +
               "\" does not answer.";
    }
    XCloseDisplay(display);
    return std::nullopt;
}

}  // namespace orvanto::qt
