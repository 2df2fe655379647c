// SPDX-License-Identifier: MIT
#include "platform/qt/qtstarter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <exception>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xproto.h>

namespace orvanto::qt {

namespace {

// Launches go straight to the wrapped starter; one with MinimizedFocus also queues its process id
// with a deadline five seconds ahead. While ids are queued, a native event filter watches the X11
// root window's client list. Each change matches new windows to queued ids through _NET_WM_PID,
// iconifies a match and drops its id. A single-shot timer set to the earliest deadline drops ids
// that never show a window. giveUp() closes each such pass: it arms the timer again or, with the
// queue empty, takes the filter off.
constexpr std::chrono::milliseconds kGiveUp{5000};

// Null without an application object or when Qt runs on another platform plugin, such as
// Wayland's.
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
    // The length counts 32-bit units, so at most 65536 entries are read. A missing property or one
    // of another type still counts as success but brings no items, and the result stays empty.
    if (XGetWindowProperty(display, window, property, 0, 1L << 16, False, type, &actualType,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            // Xlib hands 32-bit items over as longs, 8 bytes each on 64-bit Linux, so they must
            // not be read as 32-bit integers.
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        XFree(data);
    }
    return values;
}

Atom clientListAtom(Display* display) {
    static const Atom atom = XInternAtom(display, "_NET_CLIENT_LIST", False);
    return atom;
}

std::int64_t ownerOf(Display* display, unsigned long window) {
    static const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    const auto owner = cardinals(display, window, wmPid, XA_CARDINAL);
    return owner.empty() ? -1 : static_cast<std::int64_t>(owner.front());
}

void iconify(Display* display, unsigned long window) {
    // This only sends the window manager a request; the flush gets it out now instead of with some
    // later Xlib call.
    XIconifyWindow(display, window, DefaultScreen(display));
    XFlush(display);
}

}  // namespace

QtStarter::QtStarter(platform::ProgramStarter& starter) : starter_(starter) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QtStarter::giveUp);
}

QtStarter::~QtStarter() {
    // The application object may be gone before this one.
    if (listening_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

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
    const Window root = DefaultRootWindow(display);
    if (!listening_) {
        // Qt listens to the root's property changes already; make sure, without dropping what
        // it selected.
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, root, &attributes) != 0 &&
            (attributes.your_event_mask & PropertyChangeMask) == 0) {
            // XSelectInput replaces this client's whole mask for the window, hence the old bits
            // are passed again.
            XSelectInput(display, root, attributes.your_event_mask | PropertyChangeMask);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
        listening_ = true;
    }
    // The program may have mapped its window already, and a window that another waiting
    // program mapped may not have been looked at yet: look at every listed window once more.
    pending_.push_back({pid, Clock::now() + kGiveUp});
    seen_.clear();
    // This ends in giveUp(), which arms the timer for the new entry, or takes the filter off again
    // if the window was found at once.
    clientListChanged();
}

bool QtStarter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || pending_.empty()) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 0x9c is masked to 0x1c, PropertyNotify.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    Display* display = x11Display();
    if (display != nullptr && change->window == DefaultRootWindow(display) &&
        change->atom == clientListAtom(display)) {
        // An exception must not travel through Qt's event dispatch.
        try {
            clientListChanged();
        } catch (const std::exception&) {  // out of memory: the programs start as they are
            pending_.clear();
            giveUp();
        }
    }
    return false;  // Qt sees the event as well
}

void QtStarter::clientListChanged() {
    Display* display = x11Display();
    const auto clients =
        cardinals(display, DefaultRootWindow(display), clientListAtom(display), XA_WINDOW);
    for (unsigned long window : clients) {
        // Each window costs a round trip for its owner, so it is asked only once while it stays
        // listed.
        if (!seen_.insert(window).second) continue;
        const auto owner = ownerOf(display, window);
        const auto waiting = std::find_if(pending_.begin(), pending_.end(),
                                          [owner](const Pending& p) { return p.pid == owner; });
        if (waiting != pending_.end()) {
            iconify(display, window);
            // With the entry gone, later windows of the same program, such as dialogs, are left
            // alone.
            pending_.erase(waiting);
        }
    }
    // Windows that went are forgotten, so that the set stays as small as the list.
    for (auto it = seen_.begin(); it != seen_.end();) {
        it = std::find(clients.begin(), clients.end(), *it) == clients.end() ? seen_.erase(it)
                                                                             : std::next(it);
    }
    giveUp();
}

void QtStarter::giveUp() {
    const auto now = Clock::now();
    // A deadline equal to now counts as past, so a timer that fires exactly on time does not have
    // to be armed again.
    std::erase_if(pending_, [now](const Pending& p) { return p.giveUpAt <= now; });
    if (!pending_.empty()) {
        armTimer();
        return;
    }
    timer_.stop();
    seen_.clear();
    if (listening_) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        listening_ = false;
    }
}

void QtStarter::armTimer() {
    // pending_ must not be empty here, which giveUp() checks first.
    const auto first = std::min_element(
        pending_.begin(), pending_.end(),
        [](const Pending& a, const Pending& b) { return a.giveUpAt < b.giveUpAt; });
    // Rounding down would wake too early: 1.4 ms left becomes 2 ms, not 1. The deadline may also
    // have passed since giveUp() looked, so a negative wait is raised to zero.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first->giveUpAt - Clock::now());
    timer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

}  // namespace orvanto::qt
