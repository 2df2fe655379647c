// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/singleinstance.h"

namespace orvanto {

// What a start of the program was asked to do by its arguments. Both programs take the same
// arguments and answer them the same way.
struct StartRequest {
    enum class Action {
        Run,    // run, or hand `handOver` to the copy that runs already
        Print,  // print `text` on the standard output and end with `status` 0
        Fail,   // print `text` on the standard error and end with `status` 2
    };

    Action action = Action::Run;
    // Run: what a copy that runs already is asked to do.
    platform::HandOver handOver = platform::HandOver::ShowSettings;
    // Run: an argument asked for it, so that this copy, when it becomes the running one, does it
    // itself once its icon is up. A start without arguments opens nothing.
    bool askedFor = false;
    std::string text;
    int status = 0;
};

// The usage, as --help prints it and a wrong argument shows it.
extern const char* const kUsage;

// The start asked for by `arguments`, the program's name left out: none, or exactly one of
// --menu, --settings, --help and --version.
StartRequest parseStartArguments(const std::vector<std::string_view>& arguments);

}  // namespace orvanto
