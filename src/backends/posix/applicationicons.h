// SPDX-License-Identifier: MIT
#pragma once

#include <dirent.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvanto::posix {

// The icons of the installed applications, by the program their desktop entries start. The
// entries are read a few at a time (readSome), so that a program can read them between the
// events it handles rather than in a thread of their own.
class ApplicationIcons {
public:
    // Reads nothing yet: the desktop entries in `folders` (applications folders, the first the
    // most important) and in the folders inside them are read by readSome or readAll. Given
    // `programs` (file names, as programFor gives them), only the entries that may start one of
    // them are read: the answers for other programs are then unknown (covers).
    explicit ApplicationIcons(const std::vector<std::string>& folders,
                              std::optional<std::vector<std::string>> programs = std::nullopt);

    // Where desktops keep them: $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
    static std::vector<std::string> defaultFolders();
    // The shared data folders themselves: each of $XDG_DATA_DIRS, or the default ones.
    static std::vector<std::string> defaultDataFolders();

    // Reads at most `steps` more desktop entries or parts of folders' listings, each part of a
    // bounded number of names; true once all of them are read.
    bool readSome(std::size_t steps);
    void readAll();
    bool done() const { return pending_.empty(); }

    // The icon for what `commandLine` starts: the Icon of an installed application whose Exec
    // line starts the same program (by its file name), else the program's file name, which an
    // icon theme may have an icon for. A theme's icon name or an absolute file; empty when the
    // line names no program.
    std::string iconFor(const std::string& commandLine) const;
    // Whether iconFor knows the answer for `program`: the entries were read for it.
    bool covers(const std::string& program) const;
    // The file name of the program that `commandLine` starts; empty when it names none.
    static std::string programFor(const std::string& commandLine);

private:
    struct Pending {
        std::string path;
        int depth;  // of a folder: 0 for an applications folder; -1 for a desktop entry
        std::shared_ptr<DIR> listing;  // of a folder listed in part: where its listing stopped
    };
    void list(Pending folder);
    void read(const std::string& file);

    std::deque<Pending> pending_;                       // in the order the desktop reads them
    std::optional<std::vector<std::string>> programs_;  // the only ones read for, if given
    std::unordered_map<std::string, std::string> byProgram_;
};

// The file name of the program that `words` start, past an `env` and its VAR=value words.
std::string programName(const std::vector<std::string>& words);

}  // namespace orvanto::posix
