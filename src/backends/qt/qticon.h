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

// The largest size whose rendering the program keeps in itself.
inline constexpr int kLargestKeptSize = 64;

// The icon for the tray and the panels, at every size of kAppIconSizes. The sizes up to 64
// pixels are renderings kept in the program (appiconpixels.h); the larger ones are drawn.
QIcon appIcon();

// The icon the program's windows carry. Under X11 each window holds every size its icon offers
// in _NET_WM_ICON, so this one offers only the sizes window managers show (up to 64 pixels).
// It goes on each window a window manager shows (the windows, boxes and dialogs), never on the
// whole application: Qt converts an application's icon for every native window it makes, the
// menu's popup included, which is made anew at each opening and whose icon nothing shows.
QIcon windowIcon();

}  // namespace orvanto::qt
