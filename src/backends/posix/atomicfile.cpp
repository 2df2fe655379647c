// SPDX-License-Identifier: MIT
#include "posix/atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace orvanto::posix {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr std::size_t kTemporarySuffix = 6;  // mkostemp's XXXXXX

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

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void syncFolder(const std::filesystem::path& folder) {
    const ScopedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

// The file that `path` names once symbolic links are followed. It need not exist yet.
std::filesystem::path followLinks(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) break;
        auto target = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : (path.parent_path() / target).lexically_normal();
    }
    return path;
}

// An exclusive flock() on a lock file, or none: it never waits for another saver (a copy stopped
// mid-save holds it for as long as it is stopped). The lock file stays: removing it would let two
// savers lock two different files.
ScopedFd lockFile(const std::filesystem::path& file) {
    ScopedFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    while (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            const int error = errno;  // for the caller's message, whatever close() does
            fd.reset();
            errno = error;
        }
    }
    return fd;
}

// Removes the temporaries ".NAME.XXXXXX" that a saver killed before its rename left in `folder`.
// Only called under the lock, so none of them belongs to a save in progress.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& name) {
    const std::string prefix = "." + name + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto candidate = entry.path().filename().string();
        if (candidate.size() == prefix.size() + kTemporarySuffix && candidate.starts_with(prefix) &&
            std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                        candidate.end(), [](unsigned char c) { return std::isalnum(c); }) &&
            entry.is_regular_file(error)) {
            ::unlink(entry.path().c_str());
        }
    }
}

// Gives the bytes of `file` a second name of their own beside it, NAME.unreadable-DATE-TIME
// with a counter when that is taken; never replaces another file. Empty when it cannot.
std::filesystem::path keepAside(const std::filesystem::path& file) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int counter = 1; counter < 10000; ++counter) {
        auto aside = file;
        aside += std::string(".unreadable-") + stamp;
        if (counter > 1) aside += "-" + std::to_string(counter);
        if (::link(file.c_str(), aside.c_str()) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) break;
        // A file system without hard links: a copy, created exclusively.
        std::error_code error;
        if (std::filesystem::copy_file(file, aside, error)) return aside;
        if (error != std::errc::file_exists) break;
    }
    return {};
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& file) : target_(followLinks(file)) {
    std::error_code linkError;
    if (std::filesystem::is_symlink(target_, linkError)) {
        // Links that lead back to themselves, or too many of them: there is no file to replace.
        fail("its symbolic links lead to no file");
        return;
    }
    const auto folder = target_.parent_path();
    const auto name = target_.filename().string();
    if (!makeFolders(folder)) {
        fail("cannot create " + folder.string() + ": " + errorText(errno));
        return;
    }
    lock_ = lockFile(folder / ("." + name + ".lock"));
    if (!lock_) {
        if (errno == EWOULDBLOCK) {
            state_ = State::HeldByAnother;
            return;
        }
        fail("cannot lock it: " + errorText(errno));
        return;
    }
    removeStaleTemporaries(folder, name);
    state_ = State::Ready;
}

bool AtomicFile::fail(std::string why) {
    error_ = std::move(why);
    return false;
}

bool AtomicFile::replace(std::string_view content, bool keepOriginalAside) {
    if (state_ != State::Ready) return false;
    keptAside_.clear();
    written_.reset();
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists && ((info.st_mode & 0222) == 0 ||
                   ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)) {
        return fail("the file is read-only");
    }
    const auto folder = target_.parent_path();
    auto pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        return fail(errorText(errno));
    }
    const bool written = (!exists || ::fchmod(fd, info.st_mode & 07777) == 0) &&
                         writeAll(fd, content) && ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : saved;
        ::unlink(pattern.c_str());
        return fail(errorText(error));
    }
    // The old bytes get a name of their own only now that their successor is safely written.
    std::filesystem::path aside;
    if (keepOriginalAside && exists) {
        aside = keepAside(target_);
        if (aside.empty()) {
            const int error = errno;
            ::unlink(pattern.c_str());
            return fail("cannot keep the unreadable file aside: " + errorText(error));
        }
    }
    ScopedFd reader(::open(pattern.c_str(), O_RDONLY | O_CLOEXEC));
    if (::rename(pattern.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(pattern.c_str());
        if (!aside.empty()) ::unlink(aside.c_str());
        return fail(errorText(error));
    }
    syncFolder(folder);
    keptAside_ = std::move(aside);
    written_ = std::move(reader);
    return true;
}

}  // namespace orvanto::posix
