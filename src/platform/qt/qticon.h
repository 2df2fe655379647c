// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QImage>
#include <array>

namespace orvanto::qt {

// The sizes the icon is offered at, in pixels: the tray's, the panels' and the icon themes'.
inline constexpr std::array<int, 8> kAppIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The program's icon drawn at `size` × `size` pixels: a blue rounded square with an orange bar
// and a white triangle pointing right, its straight edges on whole pixels. Needs no file and
// no application object.
QImage renderAppIcon(int size);

// The icon for windows and the tray: each size is drawn the first time it is asked for.
QIcon appIcon();

}  // namespace orvanto::qt
