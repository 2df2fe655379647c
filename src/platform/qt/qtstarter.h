// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <set>
#include <vector>

#include "platform/programstarter.h"

namespace orvanto::qt {

// Starts programs through another starter and gives them the show state the window system
// allows: under X11 a program started minimized has its first top-level window iconified as soon
// as the window manager lists one of its windows, within a few seconds. It waits for the change
// of the root window's client list rather than polling it, so a launch costs a handful of
// wakeups. Wayland lets no program do that to another.
class QtStarter final : public QObject,
                        public platform::ProgramStarter,
                        private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit QtStarter(platform::ProgramStarter& starter);
    ~QtStarter() override;

    std::int64_t start(const std::string& commandLine, platform::ShowState show) override;
    platform::ChosenProgram programFor(const std::string& path) const override {
        return starter_.programFor(path);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        std::int64_t pid;
        Clock::time_point giveUpAt;
    };

    void minimizeWhenMapped(std::int64_t pid);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // Iconifies the windows of waiting programs among the client list's new windows.
    void clientListChanged();
    // Forgets the programs whose time is up, and stops listening when none is left.
    void giveUp();
    void armTimer();

    platform::ProgramStarter& starter_;
    std::vector<Pending> pending_;
    std::set<unsigned long> seen_;  // client windows whose owner has been looked at
    QTimer timer_;
    bool listening_ = false;
};

}  // namespace orvanto::qt
