// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace orvanto::qt {

// Why Qt could not show a window here, when that can be told before Qt starts: no X11 or
// Wayland display named, or an X11 display that does not answer. Qt would abort on either. An
// explicitly chosen platform other than X11 or Wayland (offscreen, vnc...) is left to Qt.
std::optional<std::string> missingDisplay();

}  // namespace orvanto::qt
