// SPDX-License-Identifier: MIT
#include "posix/posixsingleinstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orvanto::posix {

namespace {

// Later copies that may wait to be accepted, and how many of them one turn of the event loop
// answers: a flood of connections cannot hold the loop.
constexpr int kWaiting = 8;
constexpr int kAnsweredPerTurn = 16;
// A session name longer than this is shortened, so that the socket's name always fits.
constexpr std::size_t kLongestSession = 40;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string errorText(int error) {
    return std::strerror(error);
}

// The folder at `path` when it is this user's and no one else may enter it; else empty, with
// the reason in `why`. What is checked is the open folder, so it is the one used afterwards.
ScopedFd openPrivate(const std::string& path, int flags, std::string& why) {
    ScopedFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags));
    struct stat status {};
    if (!folder || fstat(folder.get(), &status) != 0) {
        why = path + ": " + errorText(errno);
        return {};
    }
    if (status.st_uid != getuid()) {
        why = path + " belongs to another user";
        return {};
    }
    if ((status.st_mode & 077) != 0) {
        why = path + " is open to other users";
        return {};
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

// A long session name (WAYLAND_DISPLAY may be a path) keeps its start and a hash of the whole.
std::string shortSession(const std::string& session) {
    if (session.size() <= kLongestSession) return session;
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a: the same in every build
    for (const char c : session) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = session.substr(0, kLongestSession - 17) + '-';
    for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
    return name;
}

// Whether the process at the other end of `socket` runs as this user.
bool sameUser(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == getuid();
}

// The socket's address. A folder whose path is too long for an address is reached through the
// descriptor this process holds on it, which names the same folder in a few characters.
sockaddr_un socketAddress(const std::string& folder, int folderFd, const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/" + name;
    if (path.size() >= sizeof address.sun_path) {
        path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
    }
    // The name is short by construction: this shorter path always fits.
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path));
    address.sun_path[sizeof address.sun_path - 1] = '\0';
    return address;
}

}  // namespace

PosixSingleInstance::PosixSingleInstance(WatchReadable watch, std::string folder,
                                         std::string session)
    : watch_(std::move(watch)) {
    std::string why;
    if (!folder.empty()) {
        folder_ = openPrivate(folder, 0, why);
    } else {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (!runtime.empty() && runtime.front() == '/') {
            folder = runtime;
            folder_ = openPrivate(folder, 0, why);
        }
        if (!folder_) {  // unset, or not private: a folder of ours under /tmp
            folder = "/tmp/orvanto-" + std::to_string(getuid());
            mkdir(folder.c_str(), 0700);
            folder_ = openPrivate(folder, O_NOFOLLOW, why);
        }
    }
    if (!folder_) {
        failure_ =
            "Orvanto has no private folder in which to make sure that only one copy runs: " + why +
            ".";
        return;
    }
    folderPath_ = folder;
    const std::string name =
        "orvanto-" + shortSession(session.empty() ? currentSession() : session);
    lockName_ = name + ".lock";
    listening_[0].request = platform::HandOver::ShowSettings;
    listening_[0].name = name + ".socket";
    listening_[1].request = platform::HandOver::OpenMenu;
    listening_[1].name = name + ".menu.socket";
}

PosixSingleInstance::~PosixSingleInstance() {
    release();
}

bool PosixSingleInstance::claim(platform::HandOver request) {
    if (!folder_) return false;  // failure_ says why
    failure_.clear();
    const std::string& socketName =
        listening_[request == platform::HandOver::OpenMenu ? 1 : 0].name;
    const auto until = std::chrono::steady_clock::now() + kReachFor;
    for (;;) {
        lock_.reset(openat(folder_.get(), lockName_.c_str(),
                           O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!lock_) {
            failure_ = "Orvanto cannot open " + folderPath_ + "/" + lockName_ + ": " +
                       errorText(errno) + ".";
            return false;
        }
        if (flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) return listen();
        lock_.reset();
        // The lock is held, so another copy lives: it may not listen yet, or be exiting.
        switch (handOver(until, socketName)) {
            case Reply::Answered:
                return false;
            case Reply::Stranger:
                failure_ = "Orvanto cannot hand over to the copy that runs in this session: " +
                           folderPath_ + "/" + socketName + " answers for another user.";
                return false;
            case Reply::Silent:
                break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            failure_ = kNotAnswering;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool PosixSingleInstance::listen() {
    for (Listening& listening : listening_) {
        // Ours now; a socket left by a copy that was killed goes.
        unlinkat(folder_.get(), listening.name.c_str(), 0);
        const sockaddr_un address = socketAddress(folderPath_, folder_.get(), listening.name);
        listening.socket.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!listening.socket ||
            bind(listening.socket.get(), reinterpret_cast<const sockaddr*>(&address),
                 sizeof address) != 0 ||
            ::listen(listening.socket.get(), kWaiting) != 0) {
            const int error = errno;
            release();
            // Running on without it, later starts could not reach this copy and would report it.
            failure_ = "Orvanto cannot wait for later starts at " + folderPath_ + "/" +
                       listening.name + ": " + errorText(error) + ".";
            return false;
        }
    }
    return true;
}

PosixSingleInstance::Reply PosixSingleInstance::handOver(
    std::chrono::steady_clock::time_point until, const std::string& socketName) const {
    const ScopedFd peer(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!peer) return Reply::Silent;
    const sockaddr_un address = socketAddress(folderPath_, folder_.get(), socketName);
    // Without blocking: a copy that takes no connections (stopped, say) fills its queue, and a
    // blocking connect would then wait for as long as it stays so.
    if (connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Reply::Silent;  // no socket yet, none listening, or the queue is full
    }
    if (!sameUser(peer.get())) return Reply::Stranger;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd answer{peer.get(), POLLIN, 0};
    if (poll(&answer, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) != 1) {
        return Reply::Silent;
    }
    char byte = 0;
    // Nothing to read: the running copy closed the connection unanswered, as when it exits.
    return read(peer.get(), &byte, 1) == 1 ? Reply::Answered : Reply::Silent;
}

void PosixSingleInstance::setHandOverHandler(HandOverHandler handler) {
    handler_ = std::move(handler);
    for (Listening& listening : listening_) {
        if (!handler_) {
            listening.watch.reset();
        } else if (listening.socket && !listening.watch && watch_) {
            listening.watch =
                watch_(listening.socket.get(), [this, &listening] { accept(listening); });
        }
    }
}

void PosixSingleInstance::release() {
    for (Listening& listening : listening_) {
        listening.watch.reset();
        if (listening.socket) {
            listening.socket.reset();  // copies still queued see the connection close unanswered
            unlinkat(folder_.get(), listening.name.c_str(), 0);
        }
    }
    // The lock goes after the sockets, so that the sockets of a copy that takes it stay. The
    // lock file itself stays: removing it would race the next copy.
    lock_.reset();
}

void PosixSingleInstance::accept(Listening& listening) {
    // Each connection is one later copy, which waits for one byte and says nothing: what it asks
    // is the socket it came to. The byte goes into an empty socket buffer, so answering never
    // blocks, whatever the copy does.
    bool handedOver = false;
    for (int answered = 0; answered < kAnsweredPerTurn; ++answered) {
        const ScopedFd copy(
            accept4(listening.socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!copy) break;
        if (!sameUser(copy.get())) continue;
        // A copy that gave up waiting has closed its end: no answer reaches it, and nothing shows.
        if (send(copy.get(), "!", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) handedOver = true;
    }
    // Many copies asking at once are answered with one window or one menu.
    if (handedOver && handler_) handler_(listening.request);
}

}  // namespace orvanto::posix
