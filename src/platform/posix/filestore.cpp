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
#include <optional>

#include "platform/posix/atomicfile.h"
#include "platform/posix/regularfile.h"
#include "platform/posix/scopedfd.h"

namespace orvanto::posix {

namespace {

constexpr std::size_t kLargestFile = 16 * 1024 * 1024;

std::string errorText(int error) {
    return std::strerror(error);
}

// What an answer keeps of a value: a hash with its lowest bit set, or 0 for a key that was missing
// and answered as empty.
std::uint64_t answerHash(std::string_view value, bool found) {
    return !found && value.empty() ? 0 : std::hash<std::string_view>{}(value) | 1;
}

// Whether the bytes are still those of when `b` was taken. Not the change time: that moves when a
// save replaces the file and so unlinks the one held.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The bytes of `fd`, when it still is the file `info` describes, before and after the read.
std::optional<std::string> readHeld(int fd, const struct stat& info) {
    struct stat now {};
    if (fd < 0 || ::fstat(fd, &now) != 0 || !sameFile(now, info) ||
        static_cast<std::size_t>(info.st_size) > kLargestFile) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    if (::fstat(fd, &now) != 0 || !sameFile(now, info)) return std::nullopt;
    return bytes;
}

}  // namespace

FileSettingsStore::FileSettingsStore(std::filesystem::path file, const platform::Text& text)
    : file_(std::move(file)),
      text_(text),
      document_(text),
      changes_(text),
      answeredDocument_(text) {}

std::uint64_t FileSettingsStore::keyHash(std::string_view application, std::string_view section,
                                         std::string_view key) const {
    std::string folded = text_.foldCase(application);
    folded += '\0';
    folded += text_.foldCase(section);
    folded += '\0';
    folded += text_.foldCase(key);
    return std::hash<std::string>{}(folded);
}

void FileSettingsStore::tidyAnswers() const {
    if (answersTidy_) return;
    // The latest answer for a key counts.
    std::stable_sort(answered_.begin(), answered_.end(),
                     [](const Answer& a, const Answer& b) { return a.first < b.first; });
    std::vector<Answer> tidy;
    tidy.reserve(answered_.size());
    for (std::size_t i = 0; i < answered_.size(); ++i) {
        if (i + 1 < answered_.size() && answered_[i + 1].first == answered_[i].first) continue;
        tidy.push_back(answered_[i]);
    }
    answered_.swap(tidy);
    answersTidy_ = true;
}

const std::uint64_t* FileSettingsStore::answerFor(std::uint64_t key) const {
    tidyAnswers();
    const auto at = std::lower_bound(answered_.begin(), answered_.end(), key,
                                     [](const Answer& a, std::uint64_t k) { return a.first < k; });
    return at != answered_.end() && at->first == key ? &at->second : nullptr;
}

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
    const std::string keptAs = "; the next save keeps that file whole as " +
                               file_.filename().string() +
                               ".unreadable-<date>-<time> beside it, then writes a new one.";
    auto tell = [this](const std::string& what) {
        report_ = what;
        std::fprintf(stderr, "Orvanto: %s\n", what.c_str());
    };
    const auto disk = readRegularFile(file_, kLargestFile);
    // The file read is held open, to tell later what it held: opened again, it must be the same.
    answeredFromDocument_ = false;
    documentFile_ = HeldFile{};
    documentFile_.missing = disk.status == FileContent::Status::Missing;
    if (disk.status == FileContent::Status::Read) {
        ScopedFd fd(::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat now {};
        if (fd && ::fstat(fd.get(), &now) == 0 && sameFile(now, disk.info)) {
            documentFile_.fd = std::move(fd);
            documentFile_.info = now;
        }
    }
    switch (disk.status) {
        case FileContent::Status::Missing:
            return;
        case FileContent::Status::NotAFile:
            tell("Orvanto cannot read " + file_.string() +
                 ": it is not a regular file. Orvanto starts without entries and does not save "
                 "over it.");
            return;
        case FileContent::Status::TooLarge:
            tell("Orvanto cannot read " + file_.string() +
                 ": it is larger than 16 MiB, too large for settings. Orvanto starts without its "
                 "entries. The file still holds them" +
                 keptAs);
            return;
        case FileContent::Status::Failed:
            tell("Orvanto cannot read " + file_.string() + " (" + errorText(disk.error) +
                 "). Orvanto starts without its entries. The file still holds them" + keptAs);
            return;
        case FileContent::Status::Read:
            break;
    }
    const auto problems = document_.parse(disk.bytes);
    if (!problems.empty()) {
        const bool one = problems.size() == 1;
        tell("Orvanto could not read " +
             (one ? std::string("1 line") : std::to_string(problems.size()) + " lines") + " of " +
             file_.string() + " (" + (one ? "" : "the first, ") + "line " +
             std::to_string(problems.front().line) + ": " + problems.front().reason +
             ") and left " + (one ? "it" : "them") + " out. The file still holds " +
             (one ? "it" : "them") + " as written" + keptAs);
    }
}

std::string FileSettingsStore::readReport() const {
    if (!released_) load();  // a store is only released after a first read that used it all
    return report_;
}

std::string FileSettingsStore::get(std::string_view application, std::string_view section,
                                   std::string_view key, std::string_view fallback) const {
    load();
    if (!answeredFromDocument_) {
        answeredFile_ = std::move(documentFile_);
        answeredFromDocument_ = true;
        answeredDocument_.clear();
        answeredDocumentRead_ = false;
    }
    const auto value = document_.find(application, section, key);
    std::string answer = value ? *value : std::string(fallback);
    answered_.emplace_back(keyHash(application, section, key),
                           answerHash(answer, value.has_value()));
    answersTidy_ = false;
    return answer;
}

bool FileSettingsStore::isAsAnswered(std::string_view application, std::string_view section,
                                     std::string_view key, std::string_view value,
                                     std::uint64_t answer) const {
    if (answer == 0) return value.empty();
    if (answer != answerHash(value, true)) return false;
    // Hashes alike say nothing: the value is compared with the one the file held.
    const IniDocument* read = nullptr;
    if (answeredFromDocument_) {
        read = &document_;  // no set() has touched this key in it
    } else {
        if (!answeredDocumentRead_) {
            answeredDocumentRead_ = true;
            answeredDocumentUsable_ = answeredFile_.missing;
            if (!answeredFile_.missing) {
                if (const auto bytes = readHeld(answeredFile_.fd.get(), answeredFile_.info)) {
                    answeredDocument_.parse(*bytes);
                    answeredDocumentUsable_ = true;
                }
            }
        }
        if (answeredDocumentUsable_) read = &answeredDocument_;
    }
    if (read == nullptr) return false;  // that file is gone or changed in place: a change
    const auto held = read->find(application, section, key);
    return held && *held == value;
}

void FileSettingsStore::set(std::string_view application, std::string_view section,
                            std::string_view key, std::string_view value) {
    load();
    // Setting what was read is no change: the file keeps what it holds then, which may be what
    // another instance or the user wrote meanwhile.
    const std::uint64_t name = keyHash(application, section, key);
    const std::uint64_t* answered = answerFor(name);
    if (answered != nullptr && !changes_.find(application, section, key) &&
        isAsAnswered(application, section, key, value, *answered)) {
        return;
    }
    changes_.set(application, section, key, value);
    document_.set(application, section, key, value);
    changedAnswers_.emplace_back(name, answerHash(value, true));
}

void FileSettingsStore::release() {
    // Values not yet saved stay, and so does a file that could not be read whole, as read.
    if (!changes_.empty() || !report_.empty() || !loaded_) return;
    document_.clear();
    answeredDocument_.clear();
    answeredDocumentRead_ = false;
    if (!answeredFromDocument_) answeredFile_ = std::move(documentFile_);
    answeredFromDocument_ = false;  // the answers stay those of that file
    documentFile_ = HeldFile{};
    loaded_ = false;
    released_ = true;
    tidyAnswers();
    answered_.shrink_to_fit();
#ifdef __GLIBC__
    malloc_trim(0);  // the parsed file was many small blocks: give their pages back
#endif
}

bool FileSettingsStore::commit() {
    heldByAnother_ = false;
    load();
    if (changes_.empty()) {
        return true;  // nothing changed: the file stays exactly as it is
    }
    auto fail = [this](const std::string& why) {
        std::fprintf(stderr, "Orvanto: cannot save %s (%s).\n", file_.c_str(), why.c_str());
        return false;
    };
    AtomicFile replacement(file_);
    switch (replacement.state()) {
        case AtomicFile::State::Ready:
            break;
        case AtomicFile::State::HeldByAnother:
            heldByAnother_ = true;  // the caller decides how long to try again; nothing is said
            return false;
        case AtomicFile::State::Failed:
            return fail(replacement.error());
    }
    const auto& target = replacement.target();

    // The file as it is now, with only this save's changes applied.
    IniDocument merged(text_);
    bool unreadable = false;
    const auto disk = readRegularFile(target, kLargestFile);
    switch (disk.status) {
        case FileContent::Status::Missing:
            break;
        case FileContent::Status::NotAFile:
            return fail("it is not a regular file");
        case FileContent::Status::TooLarge:
        case FileContent::Status::Failed:
            unreadable = true;
            break;
        case FileContent::Status::Read:
            unreadable = !merged.parse(disk.bytes).empty();
            if (unreadable) merged.dropUnreadable();  // they stay in the file kept aside
            break;
    }
    merged.setAll(changes_);

    const std::string content = merged.serialize();
    if (content.size() > kLargestFile) {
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
    // What could not be read is kept aside whole, under a name of its own.
    if (!replacement.replace(content, unreadable)) {
        return fail(replacement.error());
    }
    if (!replacement.keptAside().empty()) {
        std::fprintf(stderr, "Orvanto: kept the unreadable settings file as %s.\n",
                     replacement.keptAside().c_str());
    }
    document_ = std::move(merged);
    // What is written is what the answers now stand for: older answers are of keys it holds as
    // read, or that are compared as changed.
    answeredFile_ = HeldFile{};
    ScopedFd held = replacement.takeWritten();
    struct stat now {};
    if (held && ::fstat(held.get(), &now) == 0) {
        answeredFile_.fd = std::move(held);
        answeredFile_.info = now;
    }
    answeredFromDocument_ = true;
    documentFile_ = HeldFile{};
    answeredDocument_.clear();
    answeredDocumentRead_ = false;
    answered_.insert(answered_.end(), changedAnswers_.begin(), changedAnswers_.end());
    answersTidy_ = false;
    std::vector<Answer>().swap(changedAnswers_);
    changes_.clear();
    return true;
}

}  // namespace orvanto::posix
