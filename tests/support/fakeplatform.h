// SPDX-License-Identifier: MIT
// Recording stand-ins for the toolkit, the tray and the starter, for testing the windows'
// behaviour without a screen or real processes.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/machinesettings.h"
#include "platform/programstarter.h"
#include "platform/toolkit.h"
#include "platform/trayservice.h"

namespace orvanto::test {

// A window without a screen: it keeps each control's state where tests can read and set it,
// and `click` does what a user's click would.
class FakeWindow final : public platform::NativeWindow {
public:
    struct Control {
        std::string text;
        bool enabled = true;
        std::vector<std::string> rows;
        int selected = -1;
    };

    FakeWindow(platform::WindowSpec form, platform::WindowEventHandler onEvent)
        : layout(std::move(form)), handler(std::move(onEvent)), controls(layout.controls.size()) {
        for (std::size_t i = 0; i < controls.size(); ++i)
            controls[i].text = layout.controls[i].text;
    }

    void show() override {
        visible = true;
        ++shows;
    }
    void hide() override { visible = false; }
    std::string text(int c) const override { return controls.at(c).text; }
    void setText(int c, std::string_view text) override { controls.at(c).text = text; }
    bool enabled(int c) const override { return controls.at(c).enabled; }
    void setEnabled(int c, bool enabled) override { controls.at(c).enabled = enabled; }
    void setFocus(int c) override { focus = c; }
    void listInsert(int c, int row, std::string_view text) override {
        auto& rows = controls.at(c).rows;
        rows.insert(rows.begin() + row, std::string(text));
        if (controls[c].selected >= row) ++controls[c].selected;
    }
    void listRemove(int c, int row) override {
        auto& rows = controls.at(c).rows;
        rows.erase(rows.begin() + row);
        controls[c].selected = -1;
    }
    void listClear(int c) override {
        controls.at(c).rows.clear();
        controls[c].selected = -1;
    }
    void listSetRows(int c, const std::vector<std::string>& rows) override {
        controls.at(c).rows = rows;
        controls[c].selected = -1;
    }
    int listIndex(int c) const override { return controls.at(c).selected; }
    void listSelect(int c, int row) override { controls.at(c).selected = row; }
    void repaint(int) override { ++repaints; }

    // The user: types into a box, picks a row, presses a button or a key, or closes the window
    // from its title bar.
    void type(int c, std::string text) { controls.at(c).text = std::move(text); }
    void pick(int list, const std::string& row) {
        auto& rows = controls.at(list).rows;
        const auto at = std::find(rows.begin(), rows.end(), row);
        controls[list].selected = at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
        handler({platform::WindowEvent::Kind::RowChosen, list});
    }
    void click(int button) {
        if (controls.at(button).enabled) handler({platform::WindowEvent::Kind::Clicked, button});
    }
    void press(platform::WindowEvent::Kind key) { handler({key, focus}); }

    platform::WindowSpec layout;
    platform::WindowEventHandler handler;
    std::vector<Control> controls;
    bool visible = false;
    int focus = -1;
    int repaints = 0;
    int shows = 0;  // each show, also of a window shown already (which brings it forward)
};

class FakeToolkit final : public platform::Toolkit {
public:
    struct Box {
        std::string text;
        std::string title;
        platform::MessageStyle style;
        const platform::NativeWindow* owner;
    };

    int popupMenu(const std::vector<platform::MenuItem>& items,
                  platform::MenuOpening opening) override {
        popups.push_back(items);
        openings.push_back(opening);
        return choose ? choose(items) : -1;
    }
    void messageBox(const std::string& text, const std::string& title, platform::MessageStyle style,
                    const platform::NativeWindow* owner) override {
        boxes.push_back({text, title, style, owner});
        ++waiting;
        if (whileBoxUp) std::exchange(whileBoxUp, nullptr)();
        --waiting;
    }
    bool raiseWaiting() override {
        if (waiting == 0) return false;
        ++raised;
        return true;
    }
    void endAfterLastWindow() override { ++ended; }
    void later(std::function<void()> task) override { pending.push_back(std::move(task)); }
    // The event loop's turn: runs what later() was given, as the handlers have returned.
    void runPending() {
        while (!pending.empty()) {
            auto task = std::move(pending.front());
            pending.erase(pending.begin());
            task();
        }
    }
    std::unique_ptr<platform::NativeWindow> createWindow(
        const platform::WindowSpec& layout, platform::WindowEventHandler onEvent) override {
        auto made = std::make_unique<FakeWindow>(layout, std::move(onEvent));
        windows.push_back(made.get());
        return made;
    }
    bool openFile(platform::FileDialog& dialog) override {
        dialogs.push_back(dialog);
        if (dialogFails) throw std::runtime_error("the dialog could not open");
        if (whileDialogUp) {
            ++waiting;
            std::exchange(whileDialogUp, nullptr)();
            --waiting;
        }
        if (chosenFile.empty()) return false;
        dialog.fileName = chosenFile;
        return true;
    }
    // A timer waits until the test lets its time pass (passTime).
    struct PendingTimer {
        std::chrono::milliseconds after;
        std::function<void()> handler;
        bool running = true;
    };
    class FakeTimer final : public platform::Timer {
    public:
        explicit FakeTimer(std::shared_ptr<PendingTimer> timer) : timer_(std::move(timer)) {}
        ~FakeTimer() override { timer_->running = false; }

    private:
        std::shared_ptr<PendingTimer> timer_;
    };
    std::unique_ptr<platform::Timer> startTimer(std::chrono::milliseconds after,
                                                std::function<void()> handler) override {
        timers.push_back(std::make_shared<PendingTimer>(PendingTimer{after, std::move(handler)}));
        return std::make_unique<FakeTimer>(timers.back());
    }
    // Runs, in the order started, every running timer due within `time`; a timer started by one
    // of them waits for the next call.
    void passTime(std::chrono::milliseconds time) {
        auto due = std::exchange(timers, {});
        for (auto& timer : due) {
            if (!timer->running) continue;
            if (timer->after > time) {
                timer->after -= time;
                timers.push_back(timer);
                continue;
            }
            timer->running = false;
            const auto handler = timer->handler;
            handler();
        }
    }
    // How many timers are still to run.
    std::size_t runningTimers() const {
        return static_cast<std::size_t>(std::count_if(
            timers.begin(), timers.end(), [](const auto& timer) { return timer->running; }));
    }

    void serveEventsFor(std::chrono::milliseconds time) override {
        ++served;
        if (whileServing) {
            whileServing(time);
        } else {
            std::this_thread::sleep_for(time);
        }
    }

    std::function<int(const std::vector<platform::MenuItem>&)> choose;  // the user's pick
    std::vector<std::vector<platform::MenuItem>> popups;
    std::vector<platform::MenuOpening> openings;  // how each popup was opened
    std::vector<Box> boxes;
    int ended = 0;
    std::vector<FakeWindow*> windows;  // every window made; gone once its owner drops it
    std::vector<platform::FileDialog> dialogs;
    std::string chosenFile;  // the file the user picks, or empty to cancel
    bool dialogFails = false;
    std::function<void()> whileBoxUp;     // what the user does while the next box is up
    std::function<void()> whileDialogUp;  // and while the next file dialog is up
    int waiting = 0;                      // boxes and dialogs up now
    int raised = 0;                       // times one of them was brought to the front
    // What the user and other programs do while the event loop is served in a wait, instead of
    // letting the time pass.
    std::function<void(std::chrono::milliseconds)> whileServing;
    int served = 0;  // waits with the event loop served
    std::vector<std::shared_ptr<PendingTimer>> timers;
    std::vector<std::function<void()>> pending;  // what later() was given, not run yet
};

class FakeTray final : public platform::TrayService {
public:
    bool show(const std::string& tip) override {
        tips.push_back(tip);
        present = true;
        return true;
    }
    bool hostSeen() override { return hosted; }
    bool remove() override {
        ++removals;
        const bool was = present;
        present = false;
        return was;
    }
    void setMenuRequestHandler(MenuRequestHandler h) override { requestMenu = std::move(h); }
    void setMenu(const std::vector<platform::MenuItem>& items) override { menus.push_back(items); }
    void setMenuChoiceHandler(MenuChoiceHandler h) override { chosen = std::move(h); }

    std::vector<std::vector<platform::MenuItem>> menus;  // every menu exported, last is current
    MenuChoiceHandler chosen;
    MenuRequestHandler requestMenu;  // the user asks for the menu
    std::vector<std::string> tips;   // each showing of the icon, by its tip
    int removals = 0;
    bool present = false;
    bool hosted = false;  // a notification area has taken the icon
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
    platform::ChosenProgram programFor(const std::string& path) const override {
        if (const auto it = applications.find(path); it != applications.end()) {
            if (it->second.commandLine.empty()) throw platform::StartError("names no program");
            return it->second;
        }
        return {path.find(' ') == std::string::npos ? path : "<" + path + ">", {}};
    }

    struct Start {
        std::string commandLine;
        platform::ShowState show;
    };
    std::vector<Start> started;
    bool fails = false;
    // Files that describe installed applications, and what they start; an empty command line
    // stands for a description that cannot be read.
    std::map<std::string, platform::ChosenProgram> applications;
};

// A machine without a registry or files, for tests that need neither.
// A machine without the system-information tool's settings, and without files.
class NoMachine final : public platform::MachineSettings {
public:
    std::optional<std::string> valueText(const std::string&, const std::string&) const override {
        return std::nullopt;
    }
    std::string inFolder(const std::string& folder, const std::string& fileName) const override {
        return folder + "/" + fileName;
    }
    bool isNormalFile(const std::string&) const override { return false; }
};

}  // namespace orvanto::test
