// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "platform/programstarter.h"

namespace orvanto::posix {

// The program and arguments that a command line starts: the whole line when it is the absolute
// path of an executable file (so unquoted paths with blanks work), else its words, the program
// searched in the absolute folders of PATH when it has no "/". Throws StartError when there is no
// executable program to start.
std::vector<std::string> resolveCommandLine(const std::string& commandLine);

// Makes the kernel reap this process's children as they end (SIGCHLD with SA_NOCLDWAIT), so
// that none lingers as a zombie; nothing in the process may then wait for children of its own.
// A process that starts programs calls it once, at start.
void reapChildrenAutomatically();

// Starts programs with posix_spawn, never through a shell. Each gets its own session, standard
// streams on /dev/null and none of our descriptors. It never waits for them: see
// reapChildrenAutomatically.
class PosixStarter : public platform::ProgramStarter {
public:
    // What a start gave: the process, and the program file that it runs.
    struct Started {
        std::int64_t pid;
        std::string program;
    };

    // The show state is the window system's business; see the toolkit's starter.
    std::int64_t start(const std::string& commandLine, platform::ShowState show) override;
    // Starts as start() does, the program's environment being ours with the "NAME=value"
    // entries of `environment` added, each in place of any variable of that name.
    Started startWith(const std::string& commandLine, const std::vector<std::string>& environment);
    platform::ChosenProgram programFor(const std::string& path) const override;

    // A command line that starts exactly the program file at `path`.
    std::string commandLineFor(const std::string& path) const;
};

}  // namespace orvanto::posix
