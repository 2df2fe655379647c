// SPDX-License-Identifier: MIT
// Recording stand-ins for the toolkit, the tray and the starter, for testing the windows'
// behaviour without a screen or real processes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/programstarter.h"
#include "platform/toolkit.h"
#include "platform/trayservice.h"

namespace orvanto::test {

class FakeToolkit final : public platform::Toolkit {
public:
    struct Box {
        std::string text;
        std::string title;
        platform::MessageStyle style;
    };

    std::uintptr_t mainWindowHandle() const override { return 0x1234; }
    std::uintptr_t appIconHandle() const override { return 0x42; }
    int popupMenu(const std::vector<platform::MenuItem>& items) override {
        popups.push_back(items);
        return choose ? choose(items) : -1;
    }
    void messageBox(const std::string& text, const std::string& title,
                    platform::MessageStyle style) override {
        boxes.push_back({text, title, style});
    }
    void endProcess() override { ++ended; }

    std::function<int(const std::vector<platform::MenuItem>&)> choose;  // the user's pick
    std::vector<std::vector<platform::MenuItem>> popups;
    std::vector<Box> boxes;
    int ended = 0;
};

class FakeTray final : public platform::TrayService {
public:
    std::uint32_t recordSize() const override { return 88; }
    bool add(const NotifyIconRecord& record) override {
        added.push_back(record);
        present = true;
        return true;
    }
    bool remove(const NotifyIconRecord& record) override {
        removed.push_back(record);
        present = false;
        return true;
    }
    void setPointerMoveHandler(PointerMoveHandler h) override { handler = std::move(h); }

    std::vector<NotifyIconRecord> added;
    std::vector<NotifyIconRecord> removed;
    PointerMoveHandler handler;
    bool present = false;
};

class FakeStarter final : public platform::ProgramStarter {
public:
    std::int64_t start(const std::string& commandLine, platform::ShowState show) override {
        started.push_back({commandLine, show});
        if (fails) {
            throw platform::StartError("cannot start");
        }
        return 1;
    }

    struct Start {
        std::string commandLine;
        platform::ShowState show;
    };
    std::vector<Start> started;
    bool fails = false;
};

}  // namespace orvanto::test
