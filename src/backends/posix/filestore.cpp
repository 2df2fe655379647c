// SPDX-License-Identifier: MIT
#include "posix/filestore.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "posix/atomicfile.h"
#include "posix/regularfile.h"

namespace orvanto::posix {

// Any file the store reads or writes holds only lines the document reads.
static_assert(IniDocument::kLongestLine >= FileSettingsStore::kLargestFile);

namespace {

using Kind = platform::StoreProblem::Kind;
using Status = platform::SettingsStore::SaveResult::Status;

// The store as one save sees it: the file as read under the lock, and the save's sets applied.
class DocumentEdit final : public platform::SettingsStore::Edit {
public:
    explicit DocumentEdit(IniDocument& document) : document_(document) {}

    std::optional<std::string> get(std::string_view application, std::string_view section,
                                   std::string_view key) const override {
        return document_.find(application, section, key);
    }
    bool holds(std::string_view application, std::string_view section,
               std::string_view key) const override {
        return document_.find(application, section, key).has_value();
    }
    void set(std::string_view application, std::string_view section, std::string_view key,
             std::string_view value) override {
        // A missing key never equals a value, so setting it to an empty string still counts as a
        // change. Setting what is already there does not, which lets save() leave the file alone.
        if (document_.find(application, section, key) == value) return;
        document_.set(application, section, key, value);
        changed_ = true;
    }
    bool changed() const { return changed_; }

private:
    IniDocument& document_;
    bool changed_ = false;
};

}  // namespace

// The text is held by reference and used again by each save, so it must outlive the store.
FileSettingsStore::FileSettingsStore(std::filesystem::path file, const platform::Text& text)
    : file_(std::move(file)), text_(text), document_(text) {}

std::filesystem::path FileSettingsStore::defaultPath() {
    std::filesystem::path base;
    // A relative XDG_CONFIG_HOME is passed over like an unset one. With no HOME either, the path
    // is relative to the working directory.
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
    // Set before reading, so a missing or unreadable file is not tried again on each get(); only
    // release() makes the next get() read anew.
    loaded_ = true;
    document_.clear();
    const auto disk = readRegularFile(file_, kLargestFile);
    std::vector<platform::StoreProblem> problems;
    auto problem = [&](Kind kind) -> platform::StoreProblem& {
        auto& said = problems.emplace_back();
        said.kind = kind;
        said.where = file_.string();
        // save() refuses to replace something that is not a regular file, so no kept copy is
        // announced for it.
        if (kind != Kind::NotAFile) {
            said.keptAs = file_.filename().string() + ".unreadable-<date>-<time>";
        }
        return said;
    };
    switch (disk.status) {
        case FileContent::Status::Missing:
            break;
        case FileContent::Status::NotAFile:
            problem(Kind::NotAFile);
            break;
        case FileContent::Status::TooLarge:
            problem(Kind::TooLarge).limit = kLargestFile;
            break;
        case FileContent::Status::Failed:
            problem(Kind::CannotRead).detail = std::strerror(disk.error);
            break;
        case FileContent::Status::Read:
            if (const auto lines = document_.parse(disk.bytes); !lines.empty()) {
                auto& said = problem(Kind::UnreadableLines);
                said.count = lines.size();
                // One problem stands for all the unreadable lines: their count, with the place and
                // reason of the first.
                said.line = lines.front().line;
                said.detail = lines.front().reason;
            }
            break;
    }
    // What the program's start read is what it reports; later reads only read.
    if (firstRead_) problems_ = std::move(problems);
    firstRead_ = false;
}

std::vector<platform::StoreProblem> FileSettingsStore::readProblems() const {
    // Reads only when neither a load nor a completed write has happened yet. After release() it
    // still returns the first read's problems without touching the file.
    if (firstRead_) load();
    return problems_;
}

std::string FileSettingsStore::get(std::string_view application, std::string_view section,
                                   std::string_view key, std::string_view fallback) const {
    load();
    const auto value = document_.find(application, section, key);
    return value ? *value : std::string(fallback);
}

void FileSettingsStore::release() {
    // Only the cached document goes; problems_ and firstRead_ stay, so a later reload does not
    // replace what was reported.
    document_.clear();
    loaded_ = false;
#ifdef __GLIBC__
    malloc_trim(0);  // the parsed file was many small blocks: give their pages back
#endif
}

// The lock lives in `replacement`, taken before the file is read and held until return, so no
// other saver sharing it can write between the read and the rename. `edit` runs under it too: a
// save started inside the callback opens the lock file afresh and gets HeldByAnother.
platform::SettingsStore::SaveResult FileSettingsStore::save(
    const std::function<void(Edit&)>& edit) {
    auto fail = [](std::string why) { return SaveResult{Status::Failed, std::move(why)}; };
    AtomicFile replacement(file_);
    switch (replacement.state()) {
        case AtomicFile::State::Ready:
            break;
        case AtomicFile::State::HeldByAnother:
            return {Status::HeldByAnother, {}};
        case AtomicFile::State::Failed:
            return fail(file_.string() + ": " + replacement.error());
    }
    // Reads the very file that replace() will rename over, even if a link at file_ is changed
    // meanwhile.
    const auto& target = replacement.target();

    // The file as it is now, with only this save's sets applied.
    IniDocument merged(text_);
    bool unreadable = false;
    const auto disk = readRegularFile(target, kLargestFile);
    switch (disk.status) {
        case FileContent::Status::Missing:
            break;
        case FileContent::Status::NotAFile:
            return fail(file_.string() + ": it is not a regular file");
        case FileContent::Status::TooLarge:
        case FileContent::Status::Failed:
            // Nothing was parsed, so `merged` stays empty and the new file will hold only what
            // this save sets; the old content survives in the file kept aside.
            unreadable = true;
            break;
        case FileContent::Status::Read:
            unreadable = !merged.parse(disk.bytes).empty();
            if (unreadable) merged.dropUnreadable();  // they stay in the file kept aside
            break;
    }
    DocumentEdit editing(merged);
    edit(editing);
    // Also leaves an unreadable file in place, with nothing kept aside, and the cached document as
    // it was.
    if (!editing.changed()) {
        return {};  // nothing changed: the file stays exactly as it is
    }

    const std::string content = merged.serialize();
    // Checked before anything is written, since load() would refuse a larger file as TooLarge.
    if (content.size() > kLargestFile) {
        return fail("the settings would not fit in 16 MiB");
    }
    // What could not be read is kept aside whole, under a name of its own.
    if (!replacement.replace(content, unreadable)) {
        return fail(file_.string() + ": " + replacement.error());
    }
    if (!replacement.keptAside().empty()) {
        std::fprintf(stderr, "Orvanto: kept the unreadable settings file as %s.\n",
                     replacement.keptAside().c_str());
    }
    // What the next read finds, without reading the file again.
    document_ = std::move(merged);
    // Reached only once the file is replaced: a failed save leaves the cache as it was, so get()
    // never returns values that were not written.
    loaded_ = true;
    firstRead_ = false;
    return {};
}

}  // namespace orvanto::posix
