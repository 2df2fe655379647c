// SPDX-License-Identifier: MIT
#include "qt/x11window.h"

#include <poll.h>
#include <QGuiApplication>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvanto::qt::x11 {

namespace {

Display* display() {
    auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->display() : nullptr;
}

// The server's time now: a property change on a window of a connection of our own reports it.
// Qt reads the events of its own connection, so this one is opened for the purpose; the answer
// is awaited for half a second at most.
Time serverTime(Display* shared) {
    Display* own = XOpenDisplay(DisplayString(shared));
    if (own == nullptr) return CurrentTime;
    const Window probe = XCreateSimpleWindow(own, DefaultRootWindow(own), -1, -1, 1, 1, 0, 0, 0);
    XSelectInput(own, probe, PropertyChangeMask);
    const Atom name = XInternAtom(own, "_ORVANTO_TIME", False);
    XChangeProperty(own, probe, name, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(own);
    Time time = CurrentTime;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (time == CurrentTime && std::chrono::steady_clock::now() < until) {
        XEvent event;
        if (XCheckTypedWindowEvent(own, probe, PropertyNotify, &event)) {
            time = event.xproperty.time;
            break;
        }
        pollfd connection{ConnectionNumber(own), POLLIN, 0};
        poll(&connection, 1, 50);
    }
    XDestroyWindow(own, probe);
    XCloseDisplay(own);
    return time;
}

struct UserTime {
    unsigned long time = 0;
    std::chrono::steady_clock::time_point noted;
};
UserTime userTime;

}  // namespace

bool onX11() {
    return display() != nullptr;
}

void noteUserTime(unsigned long time) {
    userTime = {time, std::chrono::steady_clock::now()};
}

bool activate(unsigned long window) {
    Display* x = display();
    if (x == nullptr || window == 0) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: what the user asked for
    // The choice came from our own input only just now; else from the bus or another copy.
    const bool fresh = userTime.time != 0 &&
                       std::chrono::steady_clock::now() - userTime.noted < std::chrono::seconds(2);
    event.xclient.data.l[1] = static_cast<long>(fresh ? userTime.time : serverTime(x));
    userTime = {};
    event.xclient.data.l[2] = 0;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(x);
    return true;
}

bool skipTaskbar(unsigned long window) {
    Display* x = display();
    if (x == nullptr || window == 0) return false;
    const Atom state = XInternAtom(x, "_NET_WM_STATE", False);
    const Atom skip = XInternAtom(x, "_NET_WM_STATE_SKIP_TASKBAR", False);
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* held = reinterpret_cast<const Atom*>(data);
            atoms.assign(held, held + count);
        }
        XFree(data);
    }
    for (const Atom held : atoms) {
        if (held == skip) return true;
    }
    atoms.push_back(skip);
    XChangeProperty(x, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    XFlush(x);
    return true;
}

bool offerNoMinimize(unsigned long window, bool closeButton) {
    Display* x = display();
    if (x == nullptr || window == 0) return false;
    // The Motif window manager's hints, as every X11 window manager reads them.
    constexpr long kFunctions = 1, kDecorations = 2;
    constexpr long kMove = 4, kClose = 32;
    constexpr long kBorder = 2, kTitle = 8, kMenu = 16;
    const long hints[5] = {kFunctions | kDecorations, kMove | (closeButton ? kClose : 0),
                           kBorder | kTitle | (closeButton ? kMenu : 0), 0, 0};
    const Atom motif = XInternAtom(x, "_MOTIF_WM_HINTS", False);
    XChangeProperty(x, window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
    XFlush(x);
    return true;
}

unsigned long rightButtonReleasedOn(const void* xcbEvent) {
    // The wire layout: a core ButtonRelease has the button at byte 1 and the window at byte 12;
    // an XInput 2 device event (a GenericEvent of the extension, type at byte 8) has the button
    // at byte 16 and the window at byte 24. Values are in our byte order.
    constexpr std::uint8_t kCoreRelease = 5, kGeneric = 35;
    constexpr std::uint16_t kInputRelease = 5;
    static const int inputOpcode = [] {
        Display* x = display();
        int opcode = 0, firstEvent = 0, firstError = 0;
        return x != nullptr &&
                       XQueryExtension(x, "XInputExtension", &opcode, &firstEvent, &firstError)
                   ? opcode
                   : -1;
    }();
    const auto* event = static_cast<const std::uint8_t*>(xcbEvent);
    std::uint32_t button = 0;
    std::uint32_t window = 0;
    if ((event[0] & 0x7F) == kCoreRelease) {
        button = event[1];
        std::memcpy(&window, event + 12, sizeof window);
    } else if ((event[0] & 0x7F) == kGeneric && event[1] == inputOpcode) {
        std::uint16_t type = 0;
        std::memcpy(&type, event + 8, sizeof type);
        if (type != kInputRelease) return 0;
        std::memcpy(&button, event + 16, sizeof button);
        std::memcpy(&window, event + 24, sizeof window);
    }
    return button == 3 ? window : 0;
}

}  // namespace orvanto::qt::x11
