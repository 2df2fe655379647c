// SPDX-License-Identifier: MIT
#pragma once

#include "platform/toolkit.h"

namespace orvanto {

// Counts the program's loaded windows; the process ends when the last one is unloaded.
class Lifetime {
public:
    explicit Lifetime(platform::Toolkit& toolkit) : toolkit_(toolkit) {}

    void loaded() { ++loaded_; }
    void unloaded() {
        if (loaded_ > 0 && --loaded_ == 0) {
            toolkit_.endProcess();
        }
    }
    int count() const { return loaded_; }

private:
    platform::Toolkit& toolkit_;
    int loaded_ = 0;
};

}  // namespace orvanto
