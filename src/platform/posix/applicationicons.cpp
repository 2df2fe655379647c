// SPDX-License-Identifier: MIT
#include "platform/posix/applicationicons.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/commandline.h"
#include "platform/posix/desktopentry.h"

namespace orvanto::posix {

namespace fs = std::filesystem;

// For example, "/usr/bin/env", "LANG=C", "/opt/bin/paint", "a.png" gives "paint". The constructor
// and iconFor() both take their key from here, so the two sides match whatever the folder.
std::string programName(const std::vector<std::string>& words) {
    std::size_t first = 0;
    if (!words.empty() && fs::path(words[0]).filename() == "env") {
        first = 1;
        while (first < words.size() && words[first].find('=') != std::string::npos &&
               words[first].front() != '=') {
            ++first;
        }
    }
    // Reached by an empty list and by an env followed by nothing but assignments.
    if (first >= words.size()) return {};
    return fs::path(words[first]).filename().string();
}

ApplicationIcons::ApplicationIcons(const std::vector<std::string>& folders) {
    const std::string locale;  // names are not needed here
    for (const auto& folder : folders) {
        std::error_code error;
        fs::recursive_directory_iterator files(
            folder, fs::directory_options::skip_permission_denied, error);
        // A folder that is missing or cannot be opened sets the error, which skips the loop and
        // goes on to the next folder.
        for (; !error && files != fs::recursive_directory_iterator(); files.increment(error)) {
            // Depth 0 is the folder itself. Files at depth 2, such as a/b/x.desktop, are still
            // read, but a folder found there is not entered, which also bounds a walk through
            // nested folders.
            if (files.depth() > 1) files.disable_recursion_pending();
            const auto& file = files->path();
            if (file.extension() != ".desktop" || !files->is_regular_file(error)) continue;
            std::ifstream in(file, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const auto entry = readDesktopEntry(text.str(), locale);
            // An entry without an icon does not claim its program, so a later one that has an icon
            // can still supply it.
            if (!entry || entry->icon.empty()) continue;
            // The first folder's entry wins, as it does for the desktop.
            byProgram_.emplace(programName(entry->command), entry->icon);
        }
    }
}

// The order matters: the constructor keeps the first entry it meets for a program, so the user's
// own folder goes ahead of the shared ones. Relative paths are ignored, and a relative
// XDG_DATA_HOME falls back to HOME.
std::vector<std::string> ApplicationIcons::defaultFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome == '/') {
        folders.push_back(std::string(dataHome) + "/applications");
    } else if (home != nullptr && *home == '/') {
        folders.push_back(std::string(home) + "/.local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream dirs(
        dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share");
    // "/opt/share::share" yields only "/opt/share/applications": the empty and the relative part
    // are left out.
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && dir.front() == '/') folders.push_back(dir + "/applications");
    }
    return folders;
}

std::string ApplicationIcons::iconFor(const std::string& commandLine) const {
    const auto words = splitCommandLine(commandLine);
    if (!words) return {};
    const std::string program = programName(*words);
    // Tested before the lookup, so a line that names no program cannot match an entry stored under
    // an empty name.
    if (program.empty()) return {};
    const auto icon = byProgram_.find(program);
    return icon != byProgram_.end() ? icon->second : program;
}

}  // namespace orvanto::posix
