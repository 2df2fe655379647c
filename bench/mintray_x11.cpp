// SPDX-License-Identifier: MIT
// The least any X11 tray program does, with no toolkit: one XEmbed icon, filled with one colour
// whenever it is exposed. The floor under every Linux figure of start and memory.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    const int screen = DefaultScreen(display);
    const Window icon =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 22, 22, 0, 0, 0x008b8b);
    XSelectInput(display, icon, ExposureMask | StructureNotifyMask);
    // XEmbed: version 0, mapped by the embedder.
    const long info[2] = {0, 1};
    const Atom xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
    XChangeProperty(display, icon, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    const Atom traySelection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    const Window tray = XGetSelectionOwner(display, traySelection);
    if (tray == None) return 1;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = tray;
    request.xclient.message_type = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
    request.xclient.data.l[2] = static_cast<long>(icon);
    XSendEvent(display, tray, False, NoEventMask, &request);
    XFlush(display);
    const GC gc = XCreateGC(display, icon, 0, nullptr);
    XSetForeground(display, gc, 0x008b8b);
    for (XEvent event; XNextEvent(display, &event) == 0;) {
        if (event.type == Expose) XFillRectangle(display, icon, gc, 0, 0, 64, 64);
    }
    return 0;
}
