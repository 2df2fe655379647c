// SPDX-License-Identifier: MIT
#include "platform/posix/filestore.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

namespace orvanto::posix {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr off_t kLargestFile = 16 * 1024 * 1024;

std::string errorText(int error) {
    return std::strerror(error);
}

// Creates `folder` and any missing parents, private to the user.
bool makeFolders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return true;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    if (!makeFolders(folder.parent_path())) {
        return false;
    }
    return ::mkdir(folder.c_str(), kFolderMode) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& data) {
    const char* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

FileSettingsStore::FileSettingsStore(std::filesystem::path file, const platform::Text& text)
    : file_(std::move(file)), document_(text) {}

std::filesystem::path FileSettingsStore::defaultPath() {
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = ".config";
    }
    return base / "orvanto" / "settings.ini";
}

void FileSettingsStore::load() const {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    // The file is there but cannot be read whole: nothing of it is used, and it is kept aside.
    auto unreadable = [this](const std::string& why) {
        unreadable_ = true;
        std::fprintf(stderr,
                     "Orvanto: cannot read %s (%s); starting without its entries (the file will "
                     "be kept aside at the next save).\n",
                     file_.c_str(), why.c_str());
    };
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) unreadable(errorText(errno));
        return;
    }
    std::string content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > kLargestFile) {
        unreadable("larger than 16 MiB, too large for settings");
        ::close(fd);
        return;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            unreadable(errorText(errno));
            ::close(fd);
            return;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    const auto problems = document_.parse(content);
    if (!problems.empty()) {
        unreadable_ = true;
        std::fprintf(stderr,
                     "Orvanto: skipped %zu unreadable line(s) of %s (the first, line %zu: %s); "
                     "the file will be kept aside at the next save.\n",
                     problems.size(), file_.c_str(), problems.front().line,
                     problems.front().reason.c_str());
    }
}

std::string FileSettingsStore::get(std::string_view application, std::string_view section,
                                   std::string_view key, std::string_view fallback) const {
    load();
    const std::string* value = document_.find(application, section, key);
    return value != nullptr ? *value : std::string(fallback);
}

void FileSettingsStore::set(std::string_view application, std::string_view section,
                            std::string_view key, std::string_view value) {
    load();
    document_.set(application, section, key, value);
    changed_ = true;
}

void FileSettingsStore::release() {
    // A file that could not be read whole stays as read, to be kept aside at the next save.
    if (changed_ || unreadable_ || !loaded_) return;
    document_.clear();
    loaded_ = false;
#ifdef __GLIBC__
    malloc_trim(0);  // the parsed file was many small blocks: give their pages back
#endif
}

bool FileSettingsStore::keepUnreadableAside() {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    auto aside = file_;
    aside += std::string(".unreadable-") + stamp;
    if (::rename(file_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "Orvanto: cannot move the unreadable %s aside (%s); not saving.\n",
                     file_.c_str(), errorText(errno).c_str());
        return false;
    }
    std::fprintf(stderr, "Orvanto: kept the unreadable settings file as %s.\n", aside.c_str());
    return true;
}

bool FileSettingsStore::commit() {
    load();
    const auto folder = file_.parent_path();
    if (!makeFolders(folder)) {
        std::fprintf(stderr, "Orvanto: cannot create %s (%s).\n", folder.c_str(),
                     errorText(errno).c_str());
        return false;
    }
    if (unreadable_ && !keepUnreadableAside()) {
        return false;
    }
    unreadable_ = false;

    const std::string content = document_.serialize();
    if (content.size() > static_cast<std::size_t>(kLargestFile)) {
        std::fprintf(stderr, "Orvanto: the settings would not fit in 16 MiB; not saving %s.\n",
                     file_.c_str());
        return false;
    }
    for (std::size_t start = 0; start < content.size();) {
        const auto end = std::min(content.find('\n', start), content.size());
        if (end - start > IniDocument::kLongestLine) {
            std::fprintf(stderr, "Orvanto: a setting is too long to save in %s.\n", file_.c_str());
            return false;
        }
        start = end + 1;
    }
    auto pattern = (folder / ("." + file_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        std::fprintf(stderr, "Orvanto: cannot save %s (%s).\n", file_.c_str(),
                     errorText(errno).c_str());
        return false;
    }
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0 || !written || ::rename(pattern.c_str(), file_.c_str()) != 0) {
        const int error = written ? errno : saved;
        ::unlink(pattern.c_str());
        std::fprintf(stderr, "Orvanto: cannot save %s (%s).\n", file_.c_str(),
                     errorText(error).c_str());
        return false;
    }
    syncFolder(folder);
    changed_ = false;
    return true;
}

}  // namespace orvanto::posix
