// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "platform/window.h"
#include "ui/handlerguard.h"

namespace orvanto {

// The control whose action an event runs in a window laid out as `layout`, or -1 for none.
// A click or a chosen row runs its own control's. Enter presses the button that has the focus,
// else the default button; Esc presses the cancel button; a disabled button is never pressed.
// The window manager's close presses the cancel button of a window with a control box, and
// nothing else: a window without one is dismissed only by its own buttons.
int actionFor(const platform::WindowSpec& layout, const platform::NativeWindow& window,
              const platform::WindowEvent& event);

// One window of the program: it makes the native window from its layout, decides what each
// event the backend reports means, and runs the bound action inside the handler boundary.
class WindowController {
public:
    WindowController(platform::Toolkit& toolkit, HandlerGuard& guard, platform::WindowSpec layout);
    ~WindowController();
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // Runs `action` when `control` is clicked, its row chosen, or a key presses it.
    void on(int control, std::function<void()> action);
    // Runs `action` with the file dropped on the window, where its layout takes them.
    void onDrop(std::function<void(const std::string& file)> action);

    // Makes the native window, hidden, unless it is made already. Made again after release(),
    // the window is as the layout made it until restore().
    void make();
    // Frees the native window and all it holds once the running handler has returned, and keeps
    // what the user left in it: each control's text and whether it is enabled, and the selected
    // row of each list. A list's rows are its owner's to give back. make() before then keeps the
    // window as it is.
    // `freed` runs when the window is freed, just before the native window goes: what the owner
    // gives back there is free by the time the native window's end hands freed memory back to
    // the system.
    void release(std::function<void()> freed = {});
    // Keeps the window that release() was to free.
    void keep() { releaseDue_ = false; }
    // Whether the window was freed by release() and its state waits for restore().
    bool released() const { return kept_.has_value(); }
    // Gives a window made again what it held when it was freed: its lists' rows must be back.
    void restore();
    explicit operator bool() const { return window_ != nullptr; }
    platform::NativeWindow* get() const { return window_.get(); }
    platform::NativeWindow* operator->() const { return window_.get(); }

    // What the backend reports; public for the tests that stand in for a backend.
    void handle(const platform::WindowEvent& event);

private:
    platform::Toolkit& toolkit_;
    HandlerGuard& guard_;
    platform::WindowSpec layout_;
    std::vector<std::function<void()>> actions_;
    std::function<void(const std::string&)> drop_;
    // What a freed window held, control by control.
    struct Kept {
        std::vector<std::string> texts;
        std::vector<bool> enabled;
        std::vector<int> selected;  // a list's selected row, or -1
    };
    void free();

    std::unique_ptr<platform::NativeWindow> window_;
    std::optional<Kept> kept_;
    bool releaseDue_ = false;
    std::function<void()> freed_;  // what release() runs after the window is freed
    // Dropped with the controller: a release still due then finds nothing to free.
    std::shared_ptr<WindowController*> self_ = std::make_shared<WindowController*>(this);
};

}  // namespace orvanto
