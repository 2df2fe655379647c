// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include "platform/programstarter.h"

namespace orvanto::qt {

// Starts programs through another starter and gives them the show state the window system
// allows: under X11 a program started minimized has its first top-level window iconified as soon
// as it maps one, within a few seconds. Wayland lets no program do that to another.
class QtStarter final : public QObject, public platform::ProgramStarter {
    Q_OBJECT
public:
    explicit QtStarter(platform::ProgramStarter& starter) : starter_(starter) {}

    std::int64_t start(const std::string& commandLine, platform::ShowState show) override;
    platform::ChosenProgram programFor(const std::string& path) const override {
        return starter_.programFor(path);
    }

private:
    void minimizeWhenMapped(std::int64_t pid);

    platform::ProgramStarter& starter_;
};

}  // namespace orvanto::qt
