// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "platform/toolkit.h"

namespace orvanto {

// Every event a backend hands to the windows runs through here, so that nothing a handler throws
// ever unwinds into the toolkit's event loop.
class HandlerGuard {
public:
    static constexpr const char* kFailed = "Orvanto could not finish what you asked: ";

    explicit HandlerGuard(platform::Toolkit& toolkit) : toolkit_(toolkit) {}
    HandlerGuard(const HandlerGuard&) = delete;
    HandlerGuard& operator=(const HandlerGuard&) = delete;

    // Runs one event's handler. Whatever it throws stops here and is said in a plain box with the
    // application's title, owned by `window` (null: the hidden main window); the program goes on.
    void run(const platform::NativeWindow* window, const std::function<void()>& handler) noexcept;

    // True while a handler runs: an event that arrives now comes from the loop of a modal box,
    // dialog or menu that a handler is still waiting on.
    bool busy() const { return depth_ > 0; }

    // What the user asks for while a handler waits (the icon's menu, a second start) cannot be
    // done now: the box or dialog that waits comes to the front instead, so that the user sees
    // why. Whatever the toolkit throws stops here.
    void raiseWaiting() noexcept;

private:
    platform::Toolkit& toolkit_;
    int depth_ = 0;
};

}  // namespace orvanto
