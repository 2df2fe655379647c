// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace orvanto::posix {

// The icons of the installed applications, by the program their desktop entries start.
class ApplicationIcons {
public:
    // Reads the desktop entries in `folders` (applications folders, the first the most
    // important) and the folders inside them.
    explicit ApplicationIcons(const std::vector<std::string>& folders);

    // Where desktops keep them: $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
    static std::vector<std::string> defaultFolders();

    // The icon for what `commandLine` starts: the Icon of an installed application whose Exec
    // line starts the same program (by its file name), else the program's file name, which an
    // icon theme may have an icon for. A theme's icon name or an absolute file; empty when the
    // line names no program.
    std::string iconFor(const std::string& commandLine) const;

private:
    std::unordered_map<std::string, std::string> byProgram_;
};

// The file name of the program that `words` start, past an `env` and its VAR=value words.
std::string programName(const std::vector<std::string>& words);

}  // namespace orvanto::posix
