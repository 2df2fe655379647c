// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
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

    // Makes the native window, hidden, unless it is made already.
    void make();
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
    std::unique_ptr<platform::NativeWindow> window_;
};

}  // namespace orvanto
