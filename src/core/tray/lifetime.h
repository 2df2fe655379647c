// SPDX-License-Identifier: MIT
#pragma once

#include "platform/toolkit.h"

namespace orvanto {

// The program ends when its last window goes: this counts the loaded windows, the hidden main
// window among them, and ends the program when the count falls to none.
class Lifetime {
public:
    explicit Lifetime(platform::Toolkit& toolkit) : toolkit_(toolkit) {}

    void windowOpened() { ++windows_; }
    void windowGone() {
        if (windows_ > 0 && --windows_ == 0) {
            toolkit_.endAfterLastWindow();
        }
    }
    int windows() const { return windows_; }

private:
    platform::Toolkit& toolkit_;
    int windows_ = 0;
};

}  // namespace orvanto
