// SPDX-License-Identifier: MIT
#include "platform/qt/qtsingleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orvanto::qt {

namespace {

// How long a later copy tries to reach a running copy that is still starting.
constexpr auto kReachFor = std::chrono::seconds(3);

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A folder only this user can enter: the runtime folder, else one of ours under /tmp.
std::string privateFolder() {
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime.front() == '/') return runtime;
    const std::string folder = "/tmp/orvanto-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != getuid() || (status.st_mode & 077) != 0) {
        return {};  // someone else's, or open to others: not a place to meet
    }
    return folder;
}

// The desktop session, as a file-name part: "wayland-0", "x11-0" for ":0.0"...
std::string currentSession() {
    auto clean = [](std::string text) {
        for (char& c : text) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
        }
        return text;
    };
    const std::string wayland = environment("WAYLAND_DISPLAY");
    if (!wayland.empty()) return "wayland-" + clean(wayland);
    std::string x11 = environment("DISPLAY");
    const auto colon = x11.rfind(':');
    const auto dot = x11.find('.', colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos && dot != std::string::npos) x11.erase(dot);  // the screen
    return x11.empty() ? "none" : "x11-" + clean(x11);
}

bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

QtSingleInstance::QtSingleInstance(std::string folder, std::string session) {
    if (folder.empty()) folder = privateFolder();
    if (session.empty()) session = currentSession();
    if (!folder.empty()) {
        socketPath_ = folder + "/orvanto-" + session + ".socket";
        lockPath_ = folder + "/orvanto-" + session + ".lock";
    }
}

QtSingleInstance::~QtSingleInstance() {
    notifier_.reset();
    if (listening_) {
        listening_.reset();
        unlink(socketPath_.c_str());
    }
    // The lock file stays when the lock goes: removing it would race the next copy.
}

bool QtSingleInstance::claim() {
    sockaddr_un address{};
    if (lockPath_.empty() || !socketAddress(socketPath_, address)) {
        return true;  // nowhere private to meet: run alone rather than not at all
    }
    lock_.reset(open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_) return true;
    if (flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) {
        // Ours now; a socket left by a copy that was killed goes.
        unlink(socketPath_.c_str());
        listening_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (listening_ && (bind(listening_.get(), reinterpret_cast<const sockaddr*>(&address),
                                sizeof address) != 0 ||
                           listen(listening_.get(), 8) != 0)) {
            listening_.reset();
        }
        return true;
    }
    lock_.reset();
    // The lock is held, so the other copy lives; it may not listen yet.
    const auto until = std::chrono::steady_clock::now() + kReachFor;
    do {
        const posix::ScopedFd peer(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (peer &&
            connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void QtSingleInstance::setHandOverHandler(HandOverHandler handler) {
    handler_ = std::move(handler);
    if (!handler_) {
        notifier_.reset();
    } else if (listening_ && !notifier_) {
        notifier_ = std::make_unique<QSocketNotifier>(listening_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { accept(); });
    }
}

void QtSingleInstance::accept() {
    // Each connection is one later copy; it says nothing more.
    bool handedOver = false;
    for (;;) {
        const posix::ScopedFd copy(
            accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!copy) break;
        handedOver = true;
    }
    if (handedOver && handler_) handler_();
}

}  // namespace orvanto::qt
