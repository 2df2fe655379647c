// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace orvanto::platform {

// One item of a menu. The caption is shown exactly as given: no mnemonics, no tab columns.
struct MenuItem {
    std::string caption;
    bool visible = true;
    std::string program{};  // a command line whose program's icon the item shows, or empty
};

// What opened a popup menu: a click (the icon's right button), or a command from the keyboard
// (the user's shortcut), after which the menu's first item is selected for the arrow keys.
enum class MenuOpening { Pointer, Keyboard };

// Message box styles, by their values as MessageBoxW takes them.
enum class MessageStyle {
    OkOnly,    // an OK button, no icon
    Critical,  // the critical (stop) icon and an OK button
};

// A timer that Toolkit::startTimer started: destroying it stops it, also from its own handler.
class Timer {
public:
    Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    virtual ~Timer() = default;
};

// What the windows need from the platform's window toolkit.
class Toolkit {
public:
    Toolkit() = default;
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;
    virtual ~Toolkit() = default;

    // Opens a popup menu at the pointer and waits until it closes. Hidden items are not shown.
    // Opened from the keyboard, it takes the keyboard with its first item selected. Returns the
    // index of the chosen item, or -1 when the menu was dismissed.
    virtual int popupMenu(const std::vector<MenuItem>& items, MenuOpening opening) = 0;

    // Shows a message box modal to `owner` (null: the hidden main window) and waits until it is
    // dismissed. An empty title shows the application's title.
    virtual void messageBox(const std::string& text, const std::string& title, MessageStyle style,
                            const NativeWindow* owner) = 0;

    // Makes a window from `layout`, hidden; what the user does to it goes to `onEvent`.
    virtual std::unique_ptr<NativeWindow> createWindow(const WindowSpec& layout,
                                                       WindowEventHandler onEvent) = 0;

    // Shows the file-open dialog and waits. Returns true and sets dialog.fileName when the user
    // chose a file; false, changing nothing, when they cancelled.
    virtual bool openFile(FileDialog& dialog) = 0;

    // Calls `handler` once, from the event loop (also from a box's or a dialog's own loop), about
    // `after` from now, unless the timer returned is destroyed first. A timer the system refuses
    // never runs.
    virtual std::unique_ptr<Timer> startTimer(std::chrono::milliseconds after,
                                              std::function<void()> handler) = 0;

    // Restores, raises and focuses the box or dialog that waits (the one opened last); false,
    // changing nothing, when none is open.
    virtual bool raiseWaiting() = 0;

    // Ends the event loop, and so the program: its last window went.
    virtual void endAfterLastWindow() = 0;

    // Runs `task` from the event loop, after the handler that asks for it has returned: a window
    // can free itself from one of its own handlers that way.
    virtual void later(std::function<void()> task) = 0;

    // Lets the event loop serve the icon, the session bus, the hand-over and timers for about
    // `time`, and returns; clicks and keys meanwhile are dropped. A toolkit whose stores never
    // wait on another program (the registry has no lock) leaves this as it is: it returns at once.
    virtual void serveEventsFor(std::chrono::milliseconds time) { (void)time; }
};

}  // namespace orvanto::platform
