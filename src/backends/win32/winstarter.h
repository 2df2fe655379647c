// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform/programstarter.h"

namespace orvanto::win32 {

// The program file that `commandLine` starts, as WinStarter::start finds it: a line that names a
// file as a whole, else its quoted or first word; variables expanded; a bare name searched where
// Windows searches. A whole path with backslashes, as the shell's look-ups want it; empty when
// there is none.
std::wstring programOf(const std::string& commandLine);

// Starts programs with CreateProcessW, so Windows' own rules for quotes and for unquoted paths
// with blanks apply. No file associations: a document fails. Never waits.
class WinStarter final : public platform::ProgramStarter {
public:
    std::int64_t start(const std::string& commandLine, platform::ShowState show) override;
    platform::ChosenProgram programFor(const std::string& path) const override;

    // A command line that starts exactly the program file at `path`.
    std::string commandLineFor(const std::string& path) const;
};

}  // namespace orvanto::win32
