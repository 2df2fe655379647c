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
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath_.c_str());
    }
    if (lockFd_ >= 0) close(lockFd_);  // the file stays: removing it would race the next copy
}

bool QtSingleInstance::claim() {
    sockaddr_un address{};
    if (lockPath_.empty() || !socketAddress(socketPath_, address)) {
        return true;  // nowhere private to meet: run alone rather than not at all
    }
    lockFd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) return true;
    if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        // Ours now; a socket left by a copy that was killed goes.
        unlink(socketPath_.c_str());
        listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listenFd_ >= 0 &&
            (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
             listen(listenFd_, 8) != 0)) {
            close(listenFd_);
            listenFd_ = -1;
        }
        return true;
    }
    close(lockFd_);
    lockFd_ = -1;
    // The lock is held, so the other copy lives; it may not listen yet.
    const auto until = std::chrono::steady_clock::now() + kReachFor;
    do {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 &&
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            close(fd);
            return false;
        }
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void QtSingleInstance::setHandOverHandler(HandOverHandler handler) {
    handler_ = std::move(handler);
    if (!handler_) {
        notifier_.reset();
    } else if (listenFd_ >= 0 && !notifier_) {
        notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { accept(); });
    }
}

void QtSingleInstance::accept() {
    // Each connection is one later copy; it says nothing more.
    bool handedOver = false;
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        close(fd);
        handedOver = true;
    }
    if (handedOver && handler_) handler_();
}

}  // namespace orvanto::qt
