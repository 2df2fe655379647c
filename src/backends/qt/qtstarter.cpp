// SPDX-License-Identifier: MIT
#include "qt/qtstarter.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xproto.h>

#include "posix/startupnotification.h"

namespace orvanto::qt {

namespace {

constexpr std::chrono::milliseconds kGiveUp{5000};
// No startup id a launcher makes is longer; one that is can only be someone else's.
constexpr std::uint32_t kStartupIdLongs = 256;
// A WM_CLASS is two names; longer ones than this are read cut, which no program's name is.
constexpr std::uint32_t kClassLongs = 256;

QNativeInterface::QX11Application* x11Application() {
    return qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

enum AtomIndex : std::size_t {
    kClientList,
    kStartupId,
    kWmPid,
    kStartupInfoBegin,
    kStartupInfo,
    kChangeState,
};
static_assert(QtStarter::kAtomCount == kChangeState + 1);
constexpr std::array<const char*, QtStarter::kAtomCount> kAtomNames{
    "_NET_CLIENT_LIST",        "_NET_STARTUP_ID",   "_NET_WM_PID",
    "_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO", "WM_CHANGE_STATE"};

// A reply of libxcb's, freed with the C library's free().
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyOf = std::unique_ptr<Reply, FreeReply>;

// The answer to a property question: the property's items of `format` bits, or nothing where
// the window has no such property, has one of another format, or is gone meanwhile (whose error
// comes with the reply rather than as an event).
ReplyOf<xcb_get_property_reply_t> propertyReply(xcb_connection_t* connection,
                                                xcb_get_property_cookie_t cookie,
                                                std::uint8_t format) {
    xcb_generic_error_t* error = nullptr;
    ReplyOf<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    if (reply != nullptr && reply->format != format) reply.reset();
    return reply;
}

std::vector<xcb_window_t> windowsOf(xcb_connection_t* connection,
                                    xcb_get_property_cookie_t cookie) {
    const auto reply = propertyReply(connection, cookie, 32);
    if (reply == nullptr) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_get_property_cookie_t askClientList(xcb_connection_t* connection, xcb_window_t root,
                                        xcb_atom_t clientList) {
    return xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1U << 16);
}

// The windows of the top `depth` levels below the root besides the client list: the root's
// children (frames, and windows withdrawn for now) and what the frames hold. A window that its
// window manager lets go of (a program hiding in the tray) sits in its old frame for a moment
// before it is a root child again. The questions of one level go out together, the client list
// with the first, and their answers are read after: one round trip to the X server per level.
std::vector<xcb_window_t> windowsNow(xcb_connection_t* connection, xcb_window_t root,
                                     xcb_atom_t clientList, int depth) {
    const auto listed = askClientList(connection, root, clientList);
    std::vector<xcb_window_t> level{root};
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < depth && !level.empty(); ++i) {
        std::vector<xcb_query_tree_cookie_t> asked;
        asked.reserve(level.size());
        for (const xcb_window_t window : level) asked.push_back(xcb_query_tree(connection, window));
        if (i == 0) windows = windowsOf(connection, listed);
        std::vector<xcb_window_t> next;
        for (const auto cookie : asked) {
            // A window gone meanwhile answers with an error, which the reply leaves out.
            xcb_generic_error_t* error = nullptr;
            const ReplyOf<xcb_query_tree_reply_t> reply(
                xcb_query_tree_reply(connection, cookie, &error));
            std::free(error);
            if (reply == nullptr) continue;
            const xcb_window_t* children = xcb_query_tree_children(reply.get());
            next.insert(next.end(), children,
                        children + xcb_query_tree_children_length(reply.get()));
        }
        windows.insert(windows.end(), next.begin(), next.end());
        level = std::move(next);
    }
    return windows;
}

// What client windows say of who made them, asked of all of them at once.
std::vector<posix::WindowFacts> factsOf(xcb_connection_t* connection,
                                        const std::vector<xcb_window_t>& windows,
                                        xcb_atom_t startupId, xcb_atom_t wmPid) {
    struct Asked {
        xcb_get_property_cookie_t startupId, pid, windowClass;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        asked.push_back({xcb_get_property(connection, 0, window, startupId,
                                          XCB_GET_PROPERTY_TYPE_ANY, 0, kStartupIdLongs),
                         xcb_get_property(connection, 0, window, wmPid, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                                          0, kClassLongs)});
    }
    std::vector<posix::WindowFacts> facts(windows.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (const auto id = propertyReply(connection, asked[i].startupId, 8)) {
            facts[i].startupId.emplace(static_cast<const char*>(xcb_get_property_value(id.get())),
                                       xcb_get_property_value_length(id.get()));
        }
        if (const auto pid = propertyReply(connection, asked[i].pid, 32);
            pid != nullptr && xcb_get_property_value_length(pid.get()) >= 4) {
            facts[i].pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
        }
        if (const auto names = propertyReply(connection, asked[i].windowClass, 8)) {
            posix::readWindowClass(
                {static_cast<const char*>(xcb_get_property_value(names.get())),
                 static_cast<std::size_t>(xcb_get_property_value_length(names.get()))},
                facts[i]);
        }
    }
    return facts;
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
    auto* x11 = x11Application();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    connection_ = x11->connection();
    root_ = static_cast<std::uint32_t>(DefaultRootWindow(x11->display()));
    screen_ = DefaultScreen(x11->display());
    // What a launch needs to know of the server is asked now and read when it is first needed,
    // by when the answers are in: the start waits for none of them.
    XFlush(x11->display());  // Xlib's requests so far go before ours
    Asked asked{};
    for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
        asked.atoms[i] = xcb_intern_atom(
            connection_, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    }
    asked.rootAttributes = xcb_get_window_attributes(connection_, root_);
    static constexpr char kInput[] = "XInputExtension";
    asked.input = xcb_query_extension(connection_, sizeof kInput - 1, kInput);
    xcb_flush(connection_);
    asked_ = asked;
    // The user's last action is heard from here on, for the time a launch names.
    QCoreApplication::instance()->installNativeEventFilter(this);
    filtering_ = true;
}

QtStarter::~QtStarter() {
    if (QCoreApplication::instance() == nullptr) return;
    if (filtering_) QCoreApplication::instance()->removeNativeEventFilter(this);
    if (connection_ == nullptr || x11Application() == nullptr) return;
    if (asked_) {
        for (const auto cookie : asked_->atoms) xcb_discard_reply(connection_, cookie.sequence);
        xcb_discard_reply(connection_, asked_->rootAttributes.sequence);
        xcb_discard_reply(connection_, asked_->input.sequence);
        asked_.reset();  // discarded: nothing below may wait for them
    }
    try {
        for (const auto& pending : pending_) finished(pending);
    } catch (const std::exception&) {  // out of memory: the desktop forgets them in time
    }
    if (messageWindow_ != 0) xcb_destroy_window(connection_, messageWindow_);
    xcb_flush(connection_);
}

void QtStarter::readAnswers() {
    if (!asked_) return;
    const Asked asked = *asked_;
    asked_.reset();
    for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
        const ReplyOf<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection_, asked.atoms[i], nullptr));
        atoms_[i] = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    const ReplyOf<xcb_query_extension_reply_t> input(
        xcb_query_extension_reply(connection_, asked.input, nullptr));
    inputExtension_ = input != nullptr && input->present != 0 ? input->major_opcode : -1;
    // Qt listens to the root's property changes already; make sure, without dropping what it
    // selected. The server takes it before any question a launch asks after it.
    const ReplyOf<xcb_get_window_attributes_reply_t> root(
        xcb_get_window_attributes_reply(connection_, asked.rootAttributes, nullptr));
    if (root != nullptr && (root->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
        const std::uint32_t mask = root->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
}

std::int64_t QtStarter::start(const std::string& commandLine, platform::ShowState show) {
    if (show != platform::ShowState::MinimizedFocus || connection_ == nullptr ||
        x11Application() == nullptr) {
        return starter_.start(commandLine, show);  // not X11, or nothing to do
    }
    return startMinimized(commandLine);
}

std::int64_t QtStarter::startMinimized(const std::string& commandLine) {
    XFlush(x11Application()->display());  // Xlib's requests so far go before ours
    readAnswers();
    // What is there now is never the new program's: taken before it can map a window. Besides
    // the listed clients, the windows below the root hold those that are withdrawn for now (a
    // program hidden in the tray) and may show again while the launch waits.
    const auto before = windowsNow(connection_, root_, atoms_[kClientList], 3);
    const auto id = posix::startupId(::getpid(), ++launches_, userTime_);
    const auto started = starter_.startWith(commandLine, {"DESKTOP_STARTUP_ID=" + id});
    const auto name = fileName(started.program);
    sendStartupMessage(posix::startupMessage(
        "new", {{"ID", id}, {"NAME", name}, {"BIN", name}, {"SCREEN", std::to_string(screen_)}}));
    pending_.push_back({{id, started.pid, name},
                        Clock::now() + kGiveUp,
                        std::set<std::uint32_t>(before.begin(), before.end())});
    // Every window listed from here on is looked at for this launch: the window manager lists
    // the new program's window after this, and says so with a change of the list. A window
    // listed before, and not looked at yet for a launch that waits longer, is looked at then.
    seen_.clear();
    giveUp();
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
            readAnswers();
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
    if (change->window == root_ && change->atom == atoms_[kClientList]) {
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
    const auto clients =
        windowsOf(connection_, askClientList(connection_, root_, atoms_[kClientList]));
    // The new windows that some waiting launch may own; what they say of their makers is asked
    // of all of them at once.
    std::vector<xcb_window_t> fresh;
    for (const xcb_window_t window : clients) {
        if (!seen_.insert(window).second) continue;
        const bool someones = std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) {
            return !p.listedBefore.contains(window);
        });
        if (someones) fresh.push_back(window);
    }
    const auto facts = factsOf(connection_, fresh, atoms_[kStartupId], atoms_[kWmPid]);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        for (auto waiting = pending_.begin(); waiting != pending_.end(); ++waiting) {
            if (waiting->listedBefore.contains(fresh[i])) continue;
            if (posix::matchWindow(facts[i], waiting->launch) != posix::WindowMatch::Other) {
                iconify(fresh[i]);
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

// The request of ICCCM's that a client window be iconified, which its window manager grants.
void QtStarter::iconify(std::uint32_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms_[kChangeState];
    event.data.data32[0] = IconicState;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

void QtStarter::sendStartupMessage(const std::string& message) {
    if (connection_ == nullptr || x11Application() == nullptr) return;
    readAnswers();
    if (messageWindow_ == 0) {
        // The receivers put the pieces together by the window that sent them.
        messageWindow_ = xcb_generate_id(connection_);
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, messageWindow_, root_, -100, -100, 1,
                          1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    }
    bool first = true;
    for (const auto& piece : posix::startupMessagePieces(message)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = messageWindow_;
        event.type = atoms_[first ? kStartupInfoBegin : kStartupInfo];
        std::memcpy(event.data.data8, piece.data(), piece.size());
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
        first = false;
    }
    xcb_flush(connection_);
}

}  // namespace orvanto::qt
