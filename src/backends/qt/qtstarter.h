// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/programstarter.h"
#include "posix/launchedwindow.h"
#include "posix/posixstarter.h"

namespace orvanto::qt {

// Starts programs through the process starter and gives them the show state the window system
// allows: under X11 a program started minimized has its first top-level window iconified as soon
// as the window manager lists it, within a few seconds. Each such launch gets a startup
// notification id in DESKTOP_STARTUP_ID, and the desktop hears of it ("new", then "remove" once
// the window is found or the time is up). A new window is the launch's by its _NET_STARTUP_ID,
// else by the process in its _NET_WM_PID (the program or one of its descendants), else, when it
// names neither, by a WM_CLASS that is the program's name; a window that was there before the
// launch, listed or withdrawn, is never touched. It waits for the change of the root window's
// client list rather than polling it, so a launch costs a handful of wakeups and the event loop
// never waits. What it asks the X server goes out in batches, each answered in one round trip:
// three before the program starts, and one or two for each change of the list after. Wayland
// lets no program do that to another.
class QtStarter final : public QObject,
                        public platform::ProgramStarter,
                        private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The atoms a launch names: the client list, the two a window names its maker by, the two of
    // startup messages, and the one of an iconify request.
    static constexpr std::size_t kAtomCount = 6;

    explicit QtStarter(posix::PosixStarter& starter);
    ~QtStarter() override;

    std::int64_t start(const std::string& commandLine, platform::ShowState show) override;
    platform::ChosenProgram programFor(const std::string& path) const override {
        return starter_.programFor(path);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        posix::Launch launch;
        Clock::time_point giveUpAt;
        std::set<std::uint32_t> listedBefore;  // windows there when it was started
    };

    // What the server was asked when the starter was made, answered by the time it is needed.
    struct Asked {
        std::array<xcb_intern_atom_cookie_t, kAtomCount> atoms;
        xcb_get_window_attributes_cookie_t rootAttributes;
        xcb_query_extension_cookie_t input;
    };

    std::int64_t startMinimized(const std::string& commandLine);
    // Takes in the answers to what the constructor asked, once; the first launch or the first
    // XInput event reads them.
    void readAnswers();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // Iconifies the windows of waiting programs among the client list's new windows.
    void clientListChanged();
    // Forgets the programs whose time is up, and stops listening when none is left.
    void giveUp();
    void armTimer();
    // Tells the desktop that a launch is over.
    void finished(const Pending& pending);
    void iconify(std::uint32_t window);
    void sendStartupMessage(const std::string& message);

    posix::PosixStarter& starter_;
    xcb_connection_t* connection_ = nullptr;  // Qt's, under X11
    std::uint32_t root_ = 0;
    int screen_ = 0;
    std::optional<Asked> asked_;  // until its answers are read
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    std::vector<Pending> pending_;
    std::set<std::uint32_t> seen_;  // client windows whose maker has been looked at
    QTimer timer_;
    bool filtering_ = false;  // the filter is installed
    std::uint64_t launches_ = 0;
    std::uint32_t userTime_ = 0;       // the X server time of the user's last key or button
    int inputExtension_ = -1;          // XInput's major opcode, where the server has it
    std::uint32_t messageWindow_ = 0;  // ours, named as the sender of startup messages
};

}  // namespace orvanto::qt
