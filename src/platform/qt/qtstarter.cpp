// SPDX-License-Identifier: MIT
#include "platform/qt/qtstarter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvanto::qt {

namespace {

constexpr int kPollMs = 50;
constexpr qint64 kGiveUpMs = 5000;

Display* x11Display() {
    auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->display() : nullptr;
}

// The windows of one 32-bit-cardinal property list on `window`, such as _NET_CLIENT_LIST.
std::vector<unsigned long> cardinals(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 1L << 16, False, type, &actualType,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        XFree(data);
    }
    return values;
}

// Iconifies the first managed top-level window of process `pid`; false when it has none yet.
bool iconifyWindowOf(Display* display, std::int64_t pid) {
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(display);
    for (unsigned long window : cardinals(display, root, clientList, XA_WINDOW)) {
        const auto owner = cardinals(display, window, wmPid, XA_CARDINAL);
        if (!owner.empty() && static_cast<std::int64_t>(owner.front()) == pid) {
            XIconifyWindow(display, window, DefaultScreen(display));
            XFlush(display);
            return true;
        }
    }
    return false;
}

}  // namespace

std::int64_t QtStarter::start(const std::string& commandLine, platform::ShowState show) {
    const auto pid = starter_.start(commandLine, show);
    if (show == platform::ShowState::MinimizedFocus) {
        minimizeWhenMapped(pid);
    }
    return pid;
}

void QtStarter::minimizeWhenMapped(std::int64_t pid) {
    Display* display = x11Display();
    if (display == nullptr) {
        return;  // not X11
    }
    auto* timer = new QTimer(this);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(timer, &QTimer::timeout, this, [timer, clock, display, pid] {
        if (iconifyWindowOf(display, pid) || clock->elapsed() > kGiveUpMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(kPollMs);
}

}  // namespace orvanto::qt
