// SPDX-License-Identifier: MIT
#include "qt/qtstarter.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include "posix/startupnotification.h"

namespace orvanto::qt {

namespace {

constexpr std::chrono::milliseconds kGiveUp{5000};
// No startup id a launcher makes is longer; one that is can only be someone else's.
constexpr long kStartupIdLongs = 256;

QNativeInterface::QX11Application* x11Application() {
    return qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

Display* x11Display() {
    auto* x11 = x11Application();
    return x11 != nullptr ? x11->display() : nullptr;
}

// While it lives, the X errors of our own requests are ignored rather than reported: a window
// that its program destroys while we read its properties is simply not the one looked for.
class IgnoredXErrors {
public:
    IgnoredXErrors() : previous_(XSetErrorHandler(&ignore)) {}
    ~IgnoredXErrors() { XSetErrorHandler(previous_); }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }
    int (*previous_)(Display*, XErrorEvent*);
};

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

// A text property of at most `longs` 32-bit units, as a window's client wrote it; nothing where
// the window has none.
std::optional<std::string> text(Display* display, Window window, Atom property, long longs) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> value;
    if (XGetWindowProperty(display, window, property, 0, longs, False, AnyPropertyType, &actualType,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 8) value.emplace(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return value;
}

// The windows of the top `depth` levels below the root: the root's children (frames, and windows
// withdrawn for now) and what the frames hold. A window that its window manager lets go of (a
// program hiding in the tray) sits in its old frame for a moment before it is a root child again.
// The questions of one level go out together and their answers are read after: one round trip
// to the X server per level, where a question at a time took one per window (about 45 on a
// desktop with a dozen windows, the most of what a launch took before its program started).
std::vector<unsigned long> windowsBelowRoot(Display* display, int depth) {
    xcb_connection_t* connection = x11Application()->connection();
    std::vector<unsigned long> windows;
    std::vector<xcb_window_t> level{static_cast<xcb_window_t>(DefaultRootWindow(display))};
    XFlush(display);  // Xlib's requests so far go before ours
    for (int i = 0; i < depth && !level.empty(); ++i) {
        std::vector<xcb_query_tree_cookie_t> asked;
        asked.reserve(level.size());
        for (const xcb_window_t window : level) asked.push_back(xcb_query_tree(connection, window));
        std::vector<xcb_window_t> next;
        for (const auto cookie : asked) {
            // A window gone meanwhile answers with an error, which the reply leaves out.
            xcb_generic_error_t* error = nullptr;
            xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, cookie, &error);
            std::free(error);
            if (reply == nullptr) continue;
            const xcb_window_t* children = xcb_query_tree_children(reply);
            next.insert(next.end(), children, children + xcb_query_tree_children_length(reply));
            std::free(reply);
        }
        windows.insert(windows.end(), next.begin(), next.end());
        level = std::move(next);
    }
    return windows;
}

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

Atom clientListAtom(Display* display) {
    static const Atom atom = XInternAtom(display, "_NET_CLIENT_LIST", False);
    return atom;
}

// What a client window says of who made it.
posix::WindowFacts factsOf(Display* display, unsigned long window) {
    static const Atom startupId = atom(display, "_NET_STARTUP_ID");
    static const Atom wmPid = atom(display, "_NET_WM_PID");
    posix::WindowFacts facts;
    facts.startupId = text(display, window, startupId, kStartupIdLongs);
    const auto owner = cardinals(display, window, wmPid, XA_CARDINAL);
    if (!owner.empty()) facts.pid = static_cast<std::int64_t>(owner.front());
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
        if (hint.res_name != nullptr) facts.instanceName = hint.res_name;
        if (hint.res_class != nullptr) facts.className = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return facts;
}

void iconify(Display* display, unsigned long window) {
    XIconifyWindow(display, window, DefaultScreen(display));
    XFlush(display);
}

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The XInput 2 events that a user's key or button makes, which carry the server's time at the
// same place as every XInput 2 device event.
bool isUserInput(std::uint16_t inputEvent) {
    enum : std::uint16_t { kKeyPress = 2, kButtonRelease = 5, kTouchBegin = 18, kTouchEnd = 20 };
    return (inputEvent >= kKeyPress && inputEvent <= kButtonRelease) || inputEvent == kTouchBegin ||
           inputEvent == kTouchEnd;
}
constexpr std::size_t kInputEventTimeAt = 12;

}  // namespace

QtStarter::QtStarter(posix::PosixStarter& starter) : starter_(starter) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        try {
            giveUp();
        } catch (const std::exception&) {  // out of memory: the programs start as they are
            pending_.clear();
        }
    });
    if (Display* display = x11Display()) {
        // The user's last action is heard from here on, for the time a launch names.
        int event = 0;
        int error = 0;
        if (XQueryExtension(display, "XInputExtension", &inputExtension_, &event, &error) == 0) {
            inputExtension_ = -1;
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
        filtering_ = true;
    }
}

QtStarter::~QtStarter() {
    if (QCoreApplication::instance() == nullptr) return;
    if (filtering_) QCoreApplication::instance()->removeNativeEventFilter(this);
    Display* display = x11Display();
    if (display == nullptr) return;
    try {
        for (const auto& pending : pending_) finished(pending);
    } catch (const std::exception&) {  // out of memory: the desktop forgets them in time
    }
    if (messageWindow_ != 0) XDestroyWindow(display, messageWindow_);
    XFlush(display);
}

std::int64_t QtStarter::start(const std::string& commandLine, platform::ShowState show) {
    if (show != platform::ShowState::MinimizedFocus || x11Display() == nullptr) {
        return starter_.start(commandLine, show);  // not X11, or nothing to do
    }
    return startMinimized(commandLine);
}

std::int64_t QtStarter::startMinimized(const std::string& commandLine) {
    Display* display = x11Display();
    const Window root = DefaultRootWindow(display);
    if (!listening_) {
        // Qt listens to the root's property changes already; make sure, without dropping what
        // it selected.
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, root, &attributes) != 0 &&
            (attributes.your_event_mask & PropertyChangeMask) == 0) {
            XSelectInput(display, root, attributes.your_event_mask | PropertyChangeMask);
        }
        listening_ = true;
    }
    // What is there now is never the new program's: taken before it can map a window. Besides
    // the listed clients, the windows below the root hold those that are withdrawn for now (a
    // program hidden in the tray) and may show again while the launch waits.
    auto before = cardinals(display, root, clientListAtom(display), XA_WINDOW);
    const auto children = windowsBelowRoot(display, 3);
    before.insert(before.end(), children.begin(), children.end());
    const auto id = posix::startupId(::getpid(), ++launches_, userTime_);
    const auto started = starter_.startWith(commandLine, {"DESKTOP_STARTUP_ID=" + id});
    const auto name = fileName(started.program);
    sendStartupMessage(
        posix::startupMessage("new", {{"ID", id},
                                      {"NAME", name},
                                      {"BIN", name},
                                      {"SCREEN", std::to_string(DefaultScreen(display))}}));
    pending_.push_back({{id, started.pid, name},
                        Clock::now() + kGiveUp,
                        std::set<unsigned long>(before.begin(), before.end())});
    // The program may have mapped its window already, and a window that another waiting
    // program mapped may not have been looked at for this one: look at every listed window.
    seen_.clear();
    clientListChanged();
    return started.pid;
}

bool QtStarter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            userTime_ = static_cast<const xcb_key_press_event_t*>(message)->time;
            return false;
        case XCB_GE_GENERIC: {
            const auto* input = static_cast<const xcb_ge_generic_event_t*>(message);
            if (input->extension == inputExtension_ && isUserInput(input->event_type)) {
                std::memcpy(&userTime_, static_cast<const char*>(message) + kInputEventTimeAt,
                            sizeof userTime_);
            }
            return false;
        }
        case XCB_PROPERTY_NOTIFY:
            break;
        default:
            return false;
    }
    if (pending_.empty()) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    Display* display = x11Display();
    if (display != nullptr && change->window == DefaultRootWindow(display) &&
        change->atom == clientListAtom(display)) {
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
    const IgnoredXErrors ignored;
    const auto clients =
        cardinals(display, DefaultRootWindow(display), clientListAtom(display), XA_WINDOW);
    for (unsigned long window : clients) {
        if (!seen_.insert(window).second) continue;
        std::optional<posix::WindowFacts> facts;  // read once some launch may own the window
        for (auto waiting = pending_.begin(); waiting != pending_.end(); ++waiting) {
            if (waiting->listedBefore.contains(window)) continue;
            if (!facts) facts = factsOf(display, window);
            if (posix::matchWindow(*facts, waiting->launch) != posix::WindowMatch::Other) {
                iconify(display, window);
                finished(*waiting);
                pending_.erase(waiting);
                break;
            }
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
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->giveUpAt > now) {
            ++it;
            continue;
        }
        finished(*it);
        it = pending_.erase(it);
    }
    if (!pending_.empty()) {
        armTimer();
        return;
    }
    timer_.stop();
    seen_.clear();
}

void QtStarter::armTimer() {
    const auto first = std::min_element(
        pending_.begin(), pending_.end(),
        [](const Pending& a, const Pending& b) { return a.giveUpAt < b.giveUpAt; });
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first->giveUpAt - Clock::now());
    timer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

void QtStarter::finished(const Pending& pending) {
    sendStartupMessage(posix::startupMessage("remove", {{"ID", pending.launch.startupId}}));
}

void QtStarter::sendStartupMessage(const std::string& message) {
    Display* display = x11Display();
    if (display == nullptr) return;
    const Window root = DefaultRootWindow(display);
    if (messageWindow_ == 0) {
        // The receivers put the pieces together by the window that sent them.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        messageWindow_ = XCreateWindow(display, root, -100, -100, 1, 1, 0, CopyFromParent,
                                       InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    }
    static const Atom begin = atom(display, "_NET_STARTUP_INFO_BEGIN");
    static const Atom more = atom(display, "_NET_STARTUP_INFO");
    bool first = true;
    for (const auto& piece : posix::startupMessagePieces(message)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = messageWindow_;
        event.xclient.message_type = first ? begin : more;
        event.xclient.format = 8;
        std::memcpy(event.xclient.data.b, piece.data(), piece.size());
        XSendEvent(display, root, False, PropertyChangeMask, &event);
        first = false;
    }
    XFlush(display);
}

}  // namespace orvanto::qt
