// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/singleinstance.h"
#include "posix/scopedfd.h"

namespace orvanto::posix {

// Calls back from the event loop while a descriptor has something to read, until it is destroyed:
// what the toolkit's event loop offers for sockets.
class ReadableWatch {
public:
    ReadableWatch() = default;
    ReadableWatch(const ReadableWatch&) = delete;
    ReadableWatch& operator=(const ReadableWatch&) = delete;
    virtual ~ReadableWatch() = default;
};
using WatchReadable =
    std::function<std::unique_ptr<ReadableWatch>(int fd, std::function<void()> onReadable)>;

// The running copy holds an advisory lock on a file in a folder only this user can enter, one
// per display, and listens on two local sockets beside it, one per request; a later copy finds
// the lock taken, connects to the socket of what it asks, and waits for the running copy's
// one-byte answer. The running copy reads nothing from a later copy: which socket it came to is
// the request. The kernel drops the lock with its
// process, so a killed copy never stops the next start, and a copy that does not answer (stopped,
// or another user's) is reported, never run beside.
class PosixSingleInstance final : public platform::SingleInstance {
public:
    // How long a later copy tries to reach a running copy that is still starting.
    static constexpr std::chrono::milliseconds kReachFor{3000};

    // `watch` serves the sockets from the event loop. `folder` empty: $XDG_RUNTIME_DIR when it
    // is this user's alone, else a private folder under /tmp. `session` empty: the display the
    // program runs on.
    explicit PosixSingleInstance(WatchReadable watch, std::string folder = {},
                                 std::string session = {});
    ~PosixSingleInstance() override;

    // False with failure() empty: handed over to the running copy. False with failure() set:
    // there is no running copy to hand over to that answers, or no private place to meet.
    bool claim(platform::HandOver request) override;
    void setHandOverHandler(HandOverHandler handler) override;
    void release() override;

    // Why the last claim() neither made this the running copy nor handed over, in one sentence;
    // empty when it did one of them.
    const std::string& failure() const { return failure_; }
    // The folder the copies meet in; empty when none is private.
    const std::string& folder() const { return folderPath_; }

private:
    enum class Reply { Answered, Silent, Stranger };
    // A socket that later copies come to, and the request that coming to it makes.
    struct Listening {
        platform::HandOver request;
        std::string name;
        ScopedFd socket;
        std::unique_ptr<ReadableWatch> watch;
    };

    bool listen();
    Reply handOver(std::chrono::steady_clock::time_point until,
                   const std::string& socketName) const;
    void accept(Listening& listening);

    WatchReadable watch_;
    std::string folderPath_;
    ScopedFd folder_;  // the checked folder itself, which every name below is reached in
    std::string lockName_;
    std::string failure_;
    ScopedFd lock_;
    // NAME.socket shows the settings window, NAME.menu.socket opens the menu.
    Listening listening_[2];
    HandOverHandler handler_;
};

}  // namespace orvanto::posix
