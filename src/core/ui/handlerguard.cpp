// SPDX-License-Identifier: MIT
#include "ui/handlerguard.h"

#include <exception>
#include <string>

namespace orvanto {

void HandlerGuard::run(const platform::NativeWindow* window,
                       const std::function<void()>& handler) noexcept {
    struct Depth {
        explicit Depth(int& counter) : depth(counter) { ++depth; }
        ~Depth() { --depth; }
        int& depth;
    } running(depth_);
    std::string why;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        try {
            why = error.what();
        } catch (...) {
        }
    } catch (...) {
    }
    try {
        toolkit_.messageBox(kFailed + (why.empty() ? std::string("an unexpected error") : why), "",
                            platform::MessageStyle::Critical, window);
    } catch (...) {
        // Not even the box could be shown: the program still goes on.
    }
}

void HandlerGuard::raiseWaiting() noexcept {
    try {
        toolkit_.raiseWaiting();
    } catch (...) {
        // It stays where it is: the user still finds it there.
    }
}

}  // namespace orvanto
