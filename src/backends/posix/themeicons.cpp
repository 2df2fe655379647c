// SPDX-License-Identifier: MIT
#include "posix/themeicons.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <map>
#include <utility>

#include "posix/regularfile.h"
#include "posix/scopedfd.h"

namespace orvanto::posix {

namespace {

constexpr std::array<std::string_view, 3> kPictureKinds{".png", ".svg", ".xpm"};
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::size_t kLargestIndex = 1 << 20;
// The largest icon-theme.cache read, over a hundred times Adwaita's (121 KiB; hicolor's is a few
// KiB where few applications are installed); a larger one is no real cache.
constexpr std::size_t kLargestCache = 16 << 20;
// More folders than any theme has: hicolor, the largest, names 649.
constexpr std::size_t kMostFolders = 4096;
// No file name is longer, so neither a picture's name nor a cache's icon name is.
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kLongestFolder = 4096;
// The themes a question searches, those inherited from included: a real chain has a few.
constexpr std::size_t kMostSearched = 64;
// The icons a question follows along a cache's chains: a real chain holds a few.
constexpr std::size_t kMostChainSteps = 1 << 16;
// What one question may cost, in file look-ups or 4 KiB pieces read: many times what the themes
// of a desktop need (a theme with a cache costs a look-up per folder the cache covers, 649 for a
// full hicolor, and one per 4 KiB of it, 31 for Adwaita's), and little enough that no question
// holds up the event loop for long.
constexpr std::size_t kChecksPerQuestion = 1 << 14;

}  // namespace

class ThemeIcons::Budget {
public:
    // Takes `checks` from what is left; false, and nothing left, when there is not enough.
    bool take(std::size_t checks) {
        if (checks > left_) {
            left_ = 0;
            return false;
        }
        left_ -= checks;
        return true;
    }
    bool spent() const { return left_ == 0; }

private:
    std::size_t left_ = kChecksPerQuestion;
};

namespace {

using Budget = ThemeIcons::Budget;
using Names = std::vector<std::string_view>;

std::uint32_t bigEndian(const unsigned char (&bytes)[4]) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

bool newer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether a picture of any of `names` is in `folder`; true when the budget ends first.
bool anyPicture(const std::string& folder, const Names& names, Budget& budget) {
    for (const auto name : names) {
        for (const auto kind : kPictureKinds) {
            if (!budget.take(1)) return true;
            if (isFile(folder + "/" + std::string(name) + std::string(kind))) return true;
        }
    }
    return false;
}

// When each folder of a theme last changed, looked up from the theme's own folder. Most of the
// folders an index.theme names are not there (hicolor names 649, a Debian system has 337), and a
// first-level folder that is missing answers for every folder below it.
class FolderTimes {
public:
    explicit FolderTimes(const std::string& theme)
        : theme_(::open(theme.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

    // The time `folder` changed; nothing where it is not there, or where the budget ends first.
    // A name the files give as absolute is below the theme's folder all the same, as the
    // toolkits join the two.
    std::optional<timespec> changed(std::string_view name, Budget& budget) {
        if (!theme_) return std::nullopt;
        name.remove_prefix(std::min(name.find_first_not_of('/'), name.size()));
        const auto slash = name.find('/');
        // An index names the folders of one first-level folder one after the other.
        if (slash != std::string_view::npos && slash == lastMissing_.size() &&
            name.starts_with(lastMissing_)) {
            return std::nullopt;
        }
        struct stat info {};
        if (!budget.take(1)) return std::nullopt;
        path_.assign(name);
        if (::fstatat(theme_.get(), path_.c_str(), &info, 0) == 0) return info.st_mtim;
        if (slash == std::string_view::npos || errno != ENOENT) return std::nullopt;
        path_.resize(slash);
        auto known = firstLevels_.find(path_);
        if (known == firstLevels_.end()) {
            if (!budget.take(1)) return std::nullopt;
            const bool there = ::fstatat(theme_.get(), path_.c_str(), &info, 0) == 0;
            known = firstLevels_.emplace(path_, there).first;
        }
        if (!known->second) lastMissing_ = path_;
        return std::nullopt;
    }

private:
    ScopedFd theme_;
    // Whether each first-level folder that holds a missing folder is there; a theme has a few
    // dozen. The last that is not there answers for the folders that follow it in an index.
    std::map<std::string, bool> firstLevels_;
    std::string lastMissing_;
    std::string path_;  // the folder looked up, kept to spare an allocation for each
};

// Which of `folders`, of the theme in `theme`, changed after `since`; nothing where the budget
// ends first.
std::optional<std::vector<std::string>> changedSince(const std::string& theme,
                                                     const std::vector<std::string_view>& folders,
                                                     const timespec& since, Budget& budget) {
    FolderTimes times(theme);
    std::vector<std::string> changed;
    for (const auto& folder : folders) {
        const auto time = times.changed(folder, budget);
        if (budget.spent()) return std::nullopt;
        if (time && newer(*time, since)) changed.emplace_back(folder);
    }
    return changed;
}

// The icon-theme.cache of the theme in `folder`, read whole; nothing where there is no regular
// file of at most kLargestCache bytes, or the budget ends.
std::optional<FileContent> readCache(const std::string& folder, Budget& budget) {
    if (!budget.take(1)) return std::nullopt;
    auto content = readRegularFile((folder + "/icon-theme.cache").c_str(), kLargestCache);
    if (content.status != FileContent::Status::Read || !budget.take(content.bytes.size() / 4096)) {
        return std::nullopt;
    }
    return content;
}

// The index.theme of a theme, and what it says: nothing where it has none.
struct IndexFile {
    std::string text;
    ThemeIndex index;  // of `text`
};

void readIndex(const std::string& folder, IndexFile& into) {
    auto file = readRegularFile((folder + "/index.theme").c_str(), kLargestIndex);
    if (file.status != FileContent::Status::Read) return;
    into.text = std::move(file.bytes);
    into.index = readThemeIndex(into.text);
}

}  // namespace

ThemeIndex readThemeIndex(std::string_view text) {
    ThemeIndex index;
    bool inTheme = false;
    while (!text.empty()) {
        if (!inTheme && text.front() != '[') {
            // Outside the theme's group, which a big theme's folder groups are most of, only the
            // next line that starts with "[" counts: the next group's name.
            auto group = text.find('[');
            while (group != std::string_view::npos && text[group - 1] != '\n') {
                group = text.find('[', group + 1);
            }
            if (group == std::string_view::npos) break;
            text.remove_prefix(group);
        }
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            inTheme = line == "[Icon Theme]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inTheme || equals == std::string_view::npos || equals == 0) continue;
        const std::string_view key = line.substr(0, line.find_last_not_of(' ', equals - 1) + 1);
        const bool isFolders = key == "Directories" || key == "ScaledDirectories";
        if (!isFolders && key != "Inherits") continue;
        auto& names = isFolders ? index.folders : index.inherits;
        std::string_view list = line.substr(equals + 1);
        while (!list.empty() && names.size() < kMostFolders) {
            const auto comma = list.find(',');
            std::string_view piece = list.substr(0, comma);
            while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
            while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
            if (!piece.empty()) names.emplace_back(piece);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
    }
    return index;
}

namespace {

// The name of the theme in `folder`: the folder's own name.
std::string_view themeName(std::string_view folder) {
    return folder.substr(folder.rfind('/') + 1);
}

// Whether the theme in `folder` (whose status is `folderInfo`) has a cache that Qt's reader
// (6.4) would wait on or spin over: it waits on a FIFO in the cache's place, and checks every
// folder that the cache claims, four billion for a crafted one, before it knows the file is
// broken. The toolkits read a cache no older than the theme's folder, and only such a cache
// counts. Only the cache's header and its count of folders are read.
bool hostileCache(const std::string& folder, const struct stat& folderInfo, Budget& budget) {
    if (!budget.take(1)) return false;
    const ScopedFd cache(::open((folder + "/icon-theme.cache").c_str(),
                                O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!cache || ::fstat(cache.get(), &info) != 0 || info.st_mtime < folderInfo.st_mtime) {
        return false;
    }
    if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kLargestCache) {
        return true;
    }
    // The folder list's offset is the header's third number; its count is the list's first.
    unsigned char number[4];
    if (::pread(cache.get(), number, sizeof number, 8) != 4) return false;
    if (::pread(cache.get(), number, sizeof number, bigEndian(number)) != 4) return false;
    return bigEndian(number) > kMostFolders;
}

// Whether `cache`, read from the theme in `folder`, is up to date: no older than the folder, and
// no folder it covers newer than it, as the toolkits trust a cache. Nothing where the budget ends
// first.
std::optional<bool> cacheUpToDate(const std::string& folder, const FileContent& cache,
                                  Budget& budget) {
    struct stat folderInfo {};
    if (!budget.take(1)) return std::nullopt;
    if (::stat(folder.c_str(), &folderInfo) != 0 || cache.info.st_mtime < folderInfo.st_mtime) {
        return false;
    }
    const auto folders = IconCache(cache.bytes).folders();
    if (!folders) return false;
    FolderTimes times(folder);
    for (const auto name : *folders) {
        const auto changed = times.changed(name, budget);
        if (budget.spent()) return std::nullopt;
        if (changed && changed->tv_sec > cache.info.st_mtime) return false;
    }
    return true;
}

// An index.theme that a toolkit would wait on (a FIFO) or read however large it is.
bool hostileIndex(const std::string& folder, Budget& budget) {
    struct stat info {};
    return budget.take(1) && ::stat((folder + "/index.theme").c_str(), &info) == 0 &&
           (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kLargestIndex);
}

// Passes each theme in `base` to `found`. False where one of them is hostile to a toolkit, or
// where the budget ends before all are looked at, so that one may be.
template <typename Found>
bool findThemesIn(const std::string& base, Budget& budget, const Found& found) {
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) return true;
    bool harmless = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string folder = base + "/" + std::string(name);
        struct stat info {};
        if (!budget.take(1)) {
            harmless = false;
            break;
        }
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        harmless = harmless && !hostileCache(folder, info, budget) && !hostileIndex(folder, budget);
        found(std::move(folder));
    }
    ::closedir(dir);
    return harmless && !budget.spent();
}

}  // namespace

std::optional<std::uint32_t> IconCache::number(std::size_t at, std::size_t bytes) const {
    if (at > bytes_.size() || bytes_.size() - at < bytes) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes_[at + i]);
    }
    return value;
}

std::optional<std::string_view> IconCache::text(std::size_t at, std::size_t longest) const {
    if (at >= bytes_.size()) return std::nullopt;
    const std::string_view rest = bytes_.substr(at, longest + 1);
    const auto end = rest.find('\0');
    if (end == std::string_view::npos) return std::nullopt;  // unended, or longer than any
    return rest.substr(0, end);
}

std::optional<std::vector<std::string_view>> IconCache::folders() const {
    const auto major = number(0, 2);
    const auto listAt = number(8);
    if (major != 1u || !listAt) return std::nullopt;
    const std::size_t list = *listAt;
    const std::size_t count = number(list).value_or(kNone);
    // An offset of four bytes per folder follows the count: a count the bytes cannot hold is
    // a broken file's.
    if (count > kMostFolders || (bytes_.size() - list - 4) / 4 < count) return std::nullopt;
    std::vector<std::string_view> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = number(list + 4 + 4 * i);
        const auto name = at ? text(*at, kLongestFolder) : std::nullopt;
        if (!name) return std::nullopt;
        names.push_back(*name);
    }
    return names;
}

std::uint32_t IconCache::claimedFolders() const {
    const auto list = number(8);
    return list ? number(*list).value_or(0) : 0;
}

bool IconCache::namesAny(const std::vector<std::string_view>& names) const {
    const auto hashAt = number(4);
    if (!hashAt) return true;
    const std::size_t hash = *hashAt;
    const std::size_t buckets = number(hash).value_or(0);
    if (buckets == 0 || (bytes_.size() - hash - 4) / 4 < buckets) return true;
    std::size_t steps = 0;
    for (const auto name : names) {
        auto icon = number(hash + 4 + 4 * (iconCacheHash(name) % buckets));
        // Each icon of a chain holds its successor's offset, its name's and its pictures'. A
        // loop in a broken file ends with the steps allowed.
        for (; icon && *icon != kNone; icon = number(*icon)) {
            if (++steps > kMostChainSteps) return true;
            const auto nameAt = number(std::size_t{*icon} + 4);
            const auto named = nameAt ? text(*nameAt, kLongestName) : std::nullopt;
            if (!named || *named == name) return true;
        }
        if (!icon) return true;  // a chain cut short by a broken file: it may
    }
    return false;
}

unsigned iconCacheHash(std::string_view name) {
    // The caches' own hash, over signed bytes.
    std::uint32_t hash = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<signed char>(name[i])));
        hash = i == 0 ? byte : (hash << 5) - hash + byte;
    }
    return hash;
}

namespace {

// `folders` in their order, each once.
std::vector<std::string> eachOnce(std::vector<std::string> folders) {
    std::vector<std::string> once;
    for (auto& folder : folders) {
        if (std::find(once.begin(), once.end(), folder) == once.end()) {
            once.push_back(std::move(folder));
        }
    }
    return once;
}

}  // namespace

ThemeIcons::ThemeIcons(std::vector<std::string> themeFolders,
                       std::vector<std::string> pictureFolders)
    : themeFolders_(eachOnce(std::move(themeFolders))),
      pictureFolders_(eachOnce(std::move(pictureFolders))) {}

void ThemeIcons::findThemes() {
    themes_.emplace();
    Budget budget;
    for (const auto& base : themeFolders_) {
        std::vector<Theme> found;
        const bool harmless = findThemesIn(base, budget, [&found](std::string folder) {
            found.push_back({std::move(folder), std::nullopt, std::nullopt, std::nullopt});
        });
        if (harmless) {
            themes_->insert(themes_->end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
        } else {
            hostile_.push_back(base);
        }
    }
    refused_ = budget.spent();
}

const std::vector<std::string>& ThemeIcons::hostileFolders() {
    if (!themes_) findThemes();
    return hostile_;
}

bool ThemeIcons::hasAny(const std::vector<std::string_view>& names,
                        const std::vector<std::string>* searched, Budget& budget) {
    // Each theme's index.theme is read at most once a question, for its folders and the themes
    // it inherits from. What an index names points into its text, which a deque never moves.
    std::deque<std::pair<const Theme*, IndexFile>> indexes;
    const auto indexFor = [&](const Theme& theme) -> const ThemeIndex* {
        for (const auto& [known, file] : indexes) {
            if (known == &theme) return &file.index;
        }
        if (!budget.take(1)) return nullptr;
        IndexFile& file = indexes.emplace_back(&theme, IndexFile{}).second;
        readIndex(theme.folder, file);
        return &file.index;
    };
    // A theme's index.theme may be in one of its folders alone: the user's hicolor folder
    // (~/.local/share/icons/hicolor) has none, and the system's names its folders for both.
    const auto ownOrNamesakes = [&](const Theme& theme) -> const ThemeIndex* {
        const ThemeIndex* own = indexFor(theme);
        if (own == nullptr || !own->folders.empty()) return own;
        for (const auto& other : *themes_) {
            if (&other == &theme || themeName(other.folder) != themeName(theme.folder)) continue;
            const ThemeIndex* index = indexFor(other);
            if (index == nullptr || !index->folders.empty()) return index;
        }
        return own;
    };
    // The themes the toolkit searches: those named, and those they inherit from, as every
    // index.theme of their names says. What a theme inherits is read once.
    std::vector<std::string> wanted;
    if (searched != nullptr) {
        wanted = *searched;
        for (std::size_t next = 0; next < wanted.size(); ++next) {
            for (auto& theme : *themes_) {
                if (themeName(theme.folder) != wanted[next]) continue;
                if (!theme.inherits) {
                    const ThemeIndex* index = indexFor(theme);
                    if (index == nullptr) return true;
                    theme.inherits.emplace(index->inherits.begin(), index->inherits.end());
                }
                for (const auto& parent : *theme.inherits) {
                    if (std::find(wanted.begin(), wanted.end(), parent) != wanted.end()) continue;
                    // No desktop's chain is that long, and Qt walks every theme of one that is,
                    // each missing one reading the fall-back theme's index anew: a hicolor index
                    // inheriting 5,000 took it 90 s and 640 MB. Qt is never asked.
                    if (wanted.size() == kMostSearched) return false;
                    wanted.push_back(parent);
                }
            }
        }
    }
    for (auto& theme : *themes_) {
        if (searched != nullptr &&
            std::find(wanted.begin(), wanted.end(), themeName(theme.folder)) == wanted.end()) {
            continue;
        }
        // The cache, read once for all the names; one that cannot be read now may name them.
        const auto cache = readCache(theme.folder, budget);
        if (budget.spent()) return true;
        if (!cache) {
            if (theme.upToDate == true) return true;
            theme.upToDate = false;
        } else if (!theme.upToDate) {
            theme.upToDate = cacheUpToDate(theme.folder, *cache, budget);
            if (!theme.upToDate) return true;  // the budget ended
        }
        const IconCache known(cache ? std::string_view(cache->bytes) : std::string_view());
        if (*theme.upToDate) {
            if (known.namesAny(names)) return true;
            continue;
        }
        // An out-of-date cache still holds each folder as it was when the cache was made: a
        // folder no newer than the cache holds what the cache says, which is nothing where the
        // cache does not cover it. Only the folders changed since are looked in, name by name;
        // which they are is looked up once, as whether the cache is up to date is.
        const bool stale = cache && known.folders();
        if (stale && known.namesAny(names)) return true;
        // The folders' names are the index's views, or the strings kept with the theme.
        const auto anyIn = [&](const auto& folders) {
            return std::any_of(folders.begin(), folders.end(), [&](std::string_view folder) {
                return anyPicture(theme.folder + "/" + std::string(folder), names, budget);
            });
        };
        if (!stale || !theme.changedSinceCache) {
            const ThemeIndex* index = ownOrNamesakes(theme);
            if (index == nullptr) return true;
            if (!stale) {
                if (anyIn(index->folders)) return true;
                continue;
            }
            theme.changedSinceCache =
                changedSince(theme.folder, index->folders, cache->info.st_mtim, budget);
            if (!theme.changedSinceCache) return true;  // the budget ended
        }
        if (anyIn(*theme.changedSinceCache)) return true;
    }
    for (const auto& folder : pictureFolders_) {
        if (anyPicture(folder, names, budget)) return true;
    }
    return false;
}

bool ThemeIcons::mayHave(std::string_view name) {
    return ask(name, nullptr);
}

bool ThemeIcons::mayHave(std::string_view name, const std::vector<std::string>& searched) {
    return ask(name, &searched);
}

bool ThemeIcons::ask(std::string_view name, const std::vector<std::string>* searched) {
    if (name.empty() || name.size() > kLongestName) return false;  // no file has such a name
    if (name.find('/') != std::string_view::npos) return true;     // not a theme's name at all
    if (!themes_) findThemes();
    if (refused_) return false;
    Budget budget;
    // The name, then each name it falls back to by dropping its last dash-separated part.
    std::vector<std::string_view> names{name};
    for (auto dash = name.rfind('-'); dash != std::string_view::npos && dash != 0;
         dash = name.rfind('-')) {
        name = name.substr(0, dash);
        names.push_back(name);
    }
    return hasAny(names, searched, budget);
}

}  // namespace orvanto::posix
