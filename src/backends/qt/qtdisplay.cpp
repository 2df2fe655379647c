// SPDX-License-Identifier: MIT
#include "qt/qtdisplay.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "posix/scopedfd.h"

namespace orvanto::qt {

namespace {

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string problem(const std::string& what) {
    return "Orvanto needs a graphical desktop, and " + what;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    out.append(text).append("\"");
    return out;
}

// Whether a compositor listens on the Wayland display `name`, found as libwayland finds it: an
// absolute path, or a name in XDG_RUNTIME_DIR. The socket is non-blocking, so the connect
// answers at once; a compositor whose queue of connections is full is there all the same.
bool waylandAnswers(std::string_view name) {
    std::string path(name);
    if (!name.starts_with('/')) {
        const std::string_view runtime = variable("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;  // libwayland refuses it too
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const posix::ScopedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return true;  // out of descriptors: Qt will say what it finds
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
               0 ||
           errno == EAGAIN || errno == EINPROGRESS;
}

// Whether the X server of DISPLAY lets us in: the connection's setup alone, without what Xlib
// builds on it, which Qt builds again on its own connection.
bool x11Answers() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

}  // namespace

DisplayCheck checkDisplay() {
    const std::string_view platform = variable("QT_QPA_PLATFORM");
    const bool x11Only = platform.starts_with("xcb");
    const bool waylandOnly = platform.starts_with("wayland");
    if (!platform.empty() && !x11Only && !waylandOnly) return {};
    const std::string_view x11 = variable("DISPLAY");
    const std::string_view wayland = variable("WAYLAND_DISPLAY");

    // Qt tries the Wayland display first where one is named, then X11.
    if (!x11Only && (!wayland.empty() || waylandOnly)) {
        // A compositor that started us may hand over a connected socket instead: Qt's business.
        if (!variable("WAYLAND_SOCKET").empty()) return {};
        const std::string_view name = wayland.empty() ? "wayland-0" : wayland;
        if (waylandAnswers(name)) return {};
        const std::string dead = "the Wayland display " + quoted(name);
        if (waylandOnly || x11.empty()) return {problem(dead + " does not answer."), false};
        if (x11Answers()) return {std::nullopt, true};
        return {problem("neither " + dead + " nor the display " + quoted(x11) + " answers."),
                false};
    }
    if (x11.empty()) {
        return {problem(x11Only ? "there is none here (DISPLAY is not set)."
                                : "there is none here (neither DISPLAY nor WAYLAND_DISPLAY is "
                                  "set)."),
                false};
    }
    if (!x11Answers()) return {problem("the display " + quoted(x11) + " does not answer."), false};
    return {};
}

}  // namespace orvanto::qt
