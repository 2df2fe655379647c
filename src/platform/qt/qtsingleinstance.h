// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "platform/posix/scopedfd.h"
#include "platform/singleinstance.h"

class QSocketNotifier;

namespace orvanto::qt {

// The running copy holds an advisory lock on a file in the user's runtime folder, one per display,
// and listens on a local socket beside it; a later copy finds the lock taken and connects. The
// kernel drops the lock with its process, so a killed copy never stops the next start.
class QtSingleInstance final : public platform::SingleInstance {
public:
    // `folder` empty: $XDG_RUNTIME_DIR, else a private folder under /tmp. `session` empty: the
    // display the program runs on.
    explicit QtSingleInstance(std::string folder = {}, std::string session = {});
    ~QtSingleInstance() override;

    bool claim() override;
    void setHandOverHandler(HandOverHandler handler) override;

private:
    void accept();

    std::string socketPath_;
    std::string lockPath_;
    posix::ScopedFd lock_;
    posix::ScopedFd listening_;
    std::unique_ptr<QSocketNotifier> notifier_;
    HandOverHandler handler_;
};

}  // namespace orvanto::qt
