// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvanto::platform {

// How a started program's window first appears.
enum class ShowState {
    NormalFocus,     // a normal window that takes the focus
    MinimizedFocus,  // minimized, taking the focus
};

// Raised when a command line cannot be started; what() says why.
class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What choosing a file as an entry's program means.
struct ChosenProgram {
    std::string commandLine;  // what starts it, as this platform's command lines are read
    std::string name;         // an installed application's own name, or empty
};

// Starts programs from command lines, never through a shell, and never waits for them.
class ProgramStarter {
public:
    ProgramStarter() = default;
    ProgramStarter(const ProgramStarter&) = delete;
    ProgramStarter& operator=(const ProgramStarter&) = delete;
    virtual ~ProgramStarter() = default;

    // Starts the program that `commandLine` names, with its arguments, and returns its task
    // identifier. Throws StartError when the program is missing or cannot be started.
    virtual std::int64_t start(const std::string& commandLine, ShowState show) = 0;

    // What starts the file at `path`: for a file that describes an installed application (a
    // desktop entry, a shortcut), the program and arguments it names, with the application's
    // name; for any other file, exactly that file, quoted where it holds blanks or quotes.
    // Throws StartError when such a description cannot be read.
    virtual ChosenProgram programFor(const std::string& path) const = 0;
};

}  // namespace orvanto::platform
