// SPDX-License-Identifier: MIT
#include "posix/applicationicons.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

#include "posix/commandline.h"
#include "posix/desktopentry.h"
#include "posix/folderlist.h"
#include "posix/regularfile.h"

namespace orvanto::posix {

namespace {

// The names a step takes from a folder's listing.
constexpr std::size_t kNamesPerStep = 256;

std::string_view fileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string programName(const std::vector<std::string>& words) {
    std::size_t first = 0;
    if (!words.empty() && fileName(words[0]) == "env") {
        first = 1;
        while (first < words.size() && words[first].find('=') != std::string::npos &&
               words[first].front() != '=') {
            ++first;
        }
    }
    if (first >= words.size()) return {};
    return std::string(fileName(words[first]));
}

ApplicationIcons::ApplicationIcons(const std::vector<std::string>& folders,
                                   std::optional<std::vector<std::string>> programs)
    : programs_(std::move(programs)) {
    for (const auto& folder : folders) pending_.push_back({folder, 0, {}});
}

bool ApplicationIcons::readSome(std::size_t steps) {
    for (; steps > 0 && !pending_.empty(); --steps) {
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        if (next.depth < 0) {
            read(next.path);
        } else {
            list(std::move(next));
        }
    }
    return pending_.empty();
}

void ApplicationIcons::readAll() {
    while (!readSome(64)) {
    }
}

void ApplicationIcons::list(Pending folder) {
    if (!folder.listing) {
        DIR* dir = ::opendir(folder.path.c_str());
        if (dir == nullptr) return;  // missing or unreadable: nothing installed there
        folder.listing.reset(dir, ::closedir);
    }
    DIR* dir = folder.listing.get();
    std::vector<Pending> inside;
    // A step lists a bounded part of the folder, however many files someone put there; the
    // rest is listed in the steps after what was found.
    bool more = true;
    for (std::size_t seen = 0; seen < kNamesPerStep; ++seen) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            more = false;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder.path + "/" + std::string(name);
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(info.st_mode);
        }
        // Folders one level down hold entries too (vendor folders); links to folders are not
        // followed.
        if (isFolder) {
            if (folder.depth < 1) inside.push_back({std::move(path), folder.depth + 1, {}});
        } else if (name.ends_with(".desktop")) {
            inside.push_back({std::move(path), -1, {}});
        }
    }
    if (more) inside.push_back(std::move(folder));
    // What a folder holds comes before the folders after it, which the first entry found wins.
    pending_.insert(pending_.begin(), std::make_move_iterator(inside.begin()),
                    std::make_move_iterator(inside.end()));
}

void ApplicationIcons::read(const std::string& file) {
    // A FIFO, a device or a file past the size of any entry is refused as its reader refuses it.
    const auto content = readRegularFile(file.c_str(), kLargestDesktopEntry);
    if (content.status != FileContent::Status::Read) return;
    // On a desktop with hundreds of applications, most start none of the menu's programs: only
    // a look at their Exec lines, not GLib's reading, is spent on those.
    if (programs_ && !mayStartAny(content.bytes, *programs_)) return;
    const auto entry = readDesktopEntry(content.bytes, {});  // names are not needed
    if (!entry || entry->icon.empty()) return;
    // The first folder's entry wins, as it does for the desktop.
    byProgram_.emplace(programName(entry->command), entry->icon);
}

std::vector<std::string> ApplicationIcons::defaultFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome == '/') {
        folders.push_back(std::string(dataHome) + "/applications");
    } else if (home != nullptr && *home == '/') {
        folders.push_back(std::string(home) + "/.local/share/applications");
    }
    for (const auto& dir : defaultDataFolders()) folders.push_back(dir + "/applications");
    return folders;
}

std::vector<std::string> ApplicationIcons::defaultDataFolders() {
    std::vector<std::string> folders;
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    for (const auto dir : absoluteFolders(
             dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share")) {
        folders.emplace_back(dir);
    }
    return folders;
}

std::string ApplicationIcons::programFor(const std::string& commandLine) {
    const auto words = splitCommandLine(commandLine);
    return words ? programName(*words) : std::string();
}

std::string ApplicationIcons::iconFor(const std::string& commandLine) const {
    const std::string program = programFor(commandLine);
    if (program.empty()) return {};
    const auto icon = byProgram_.find(program);
    return icon != byProgram_.end() ? icon->second : program;
}

bool ApplicationIcons::covers(const std::string& program) const {
    return !programs_ ||
           std::find(programs_->begin(), programs_->end(), program) != programs_->end();
}

}  // namespace orvanto::posix
