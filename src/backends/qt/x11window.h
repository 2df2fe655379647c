// SPDX-License-Identifier: MIT
#pragma once

// What our windows ask of an X11 window manager that Qt does not say for them. Each does nothing
// where the program does not run on X11 (Wayland, offscreen) and returns false there.
namespace orvanto::qt::x11 {

// Whether the program runs on X11, so that asking for a window's id costs nothing elsewhere.
bool onX11();

// Asks the window manager to restore `window` if it is minimized, raise it and give it the focus,
// as a pager or taskbar asks (_NET_ACTIVE_WINDOW, source 2): the user chose it, so no
// focus-stealing prevention holds it back. The time it gives is that of the user's input that
// chose it, as noteUserTime() was told within the last two seconds, or else the server's time
// now.
bool activate(unsigned long window);

// The X server time of the user's input that chose what may be brought to the front next (the
// click or key that chose a menu item).
void noteUserTime(unsigned long time);

// Marks `window`, before it is mapped, as one the taskbar lists not (_NET_WM_STATE_SKIP_TASKBAR),
// keeping the other states on it.
bool skipTaskbar(unsigned long window);

// Offers `window` to the window manager to move, with a title and a border, and of the title
// bar's buttons only close where `closeButton` (_MOTIF_WM_HINTS): no minimize, no maximize.
bool offerNoMinimize(unsigned long window, bool closeButton);

// The window that `xcbEvent`, an event of Qt's connection, reports the right button released on,
// through the core protocol or XInput 2 (as Qt takes the pointer); 0 for any other event.
unsigned long rightButtonReleasedOn(const void* xcbEvent);

}  // namespace orvanto::qt::x11
