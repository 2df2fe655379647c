// SPDX-License-Identifier: MIT
#include "platform/posix/themeicons.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <utility>

#include "platform/posix/regularfile.h"
#include "platform/posix/scopedfd.h"

namespace orvanto::posix {

namespace {

constexpr std::array<std::string_view, 3> kPictureKinds{".png", ".svg", ".xpm"};
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::size_t kLargestIndex = 1 << 20;

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

using Names = std::vector<std::string_view>;

bool anyPicture(const std::string& folder, const Names& names) {
    for (const auto name : names) {
        for (const auto kind : kPictureKinds) {
            if (isFile(folder + "/" + std::string(name) + std::string(kind))) return true;
        }
    }
    return false;
}

// Reads an icon-theme.cache in pieces: its numbers are big-endian, and every offset is checked
// against the file, which may be broken or still being written.
class CacheFile {
public:
    explicit CacheFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {}

    bool open() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }

    std::optional<std::uint32_t> number(std::uint32_t at, int bytes = 4) const {
        std::array<unsigned char, 4> raw{};
        if (::pread(fd_.get(), raw.data(), static_cast<std::size_t>(bytes), at) != bytes) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | raw[static_cast<std::size_t>(i)];
        return value;
    }

    // The NUL-ended text at `at`, up to 255 bytes.
    std::optional<std::string> text(std::uint32_t at) const {
        std::array<char, 256> raw{};
        const ssize_t got = ::pread(fd_.get(), raw.data(), raw.size(), at);
        if (got <= 0) return std::nullopt;
        const std::string_view read(raw.data(), static_cast<std::size_t>(got));
        const auto end = read.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(read.substr(0, end));
    }

private:
    ScopedFd fd_;
};

// The folders of the theme in `folder` that its index.theme names, scaled ones included.
std::vector<std::string> indexedFolders(const std::string& folder) {
    const auto index = readRegularFile((folder + "/index.theme").c_str(), kLargestIndex);
    if (index.status != FileContent::Status::Read) return {};
    std::vector<std::string> folders;
    std::string_view text = index.bytes;
    bool inTheme = false;
    while (!text.empty()) {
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
        if (key != "Directories" && key != "ScaledDirectories") continue;
        std::string_view list = line.substr(equals + 1);
        while (!list.empty()) {
            const auto comma = list.find(',');
            std::string_view piece = list.substr(0, comma);
            while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
            while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
            if (!piece.empty()) folders.emplace_back(piece);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
    }
    return folders;
}

// Whether the theme's cache exists and is no older than the theme's folder or any folder the
// cache covers, as the toolkits that read it require.
bool upToDate(const std::string& folder) {
    const CacheFile cache(folder + "/icon-theme.cache");
    struct stat cacheInfo {};
    struct stat folderInfo {};
    if (!cache.open() || ::fstat(cache.fd(), &cacheInfo) != 0 || !S_ISREG(cacheInfo.st_mode) ||
        ::stat(folder.c_str(), &folderInfo) != 0 || folderInfo.st_mtime > cacheInfo.st_mtime) {
        return false;
    }
    const auto major = cache.number(0, 2);
    const auto list = cache.number(8);
    const auto count = list ? cache.number(*list) : std::nullopt;
    if (major != 1u || !count) return false;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto at = cache.number(*list + 4 + 4 * i);
        const auto name = at ? cache.text(*at) : std::nullopt;
        if (!name) return false;
        struct stat info {};
        if (::stat((folder + "/" + *name).c_str(), &info) == 0 &&
            info.st_mtime > cacheInfo.st_mtime) {
            return false;
        }
    }
    return true;
}

// Whether the cache names any of `names`; the file is opened once for all of them.
bool cacheNames(const std::string& folder, const Names& names) {
    const CacheFile cache(folder + "/icon-theme.cache");
    const auto hash = cache.number(4);
    const auto buckets = hash ? cache.number(*hash) : std::nullopt;
    if (!buckets || *buckets == 0) return true;  // unreadable now: it may
    for (const auto name : names) {
        auto icon = cache.number(*hash + 4 + 4 * (iconCacheHash(name) % *buckets));
        // Each icon of the chain is its successor's offset, its name's and its pictures'.
        for (int guard = 0; icon && *icon != kNone && guard < 100000; ++guard) {
            const auto nameAt = cache.number(*icon + 4);
            const auto named = nameAt ? cache.text(*nameAt) : std::nullopt;
            if (!named) return true;
            if (*named == name) return true;
            icon = cache.number(*icon);
        }
        if (!icon) return true;  // a chain cut short by a broken file: it may
    }
    return false;
}

}  // namespace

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

ThemeIcons::ThemeIcons(std::vector<std::string> themeFolders,
                       std::vector<std::string> pictureFolders)
    : themeFolders_(std::move(themeFolders)), pictureFolders_(std::move(pictureFolders)) {}

void ThemeIcons::findThemes() {
    themes_.emplace();
    for (const auto& base : themeFolders_) {
        DIR* dir = ::opendir(base.c_str());
        if (dir == nullptr) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string folder = base + "/" + std::string(name);
            struct stat info {};
            if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
            const bool cached = upToDate(folder);
            themes_->push_back({std::move(folder), cached});
        }
        ::closedir(dir);
    }
}

bool ThemeIcons::hasAny(const std::vector<std::string_view>& names) const {
    // Each theme's cache, or its index.theme, is read once for all the names.
    for (const auto& theme : *themes_) {
        if (theme.cached) {
            if (cacheNames(theme.folder, names)) return true;
            continue;
        }
        for (const auto& folder : indexedFolders(theme.folder)) {
            if (anyPicture(theme.folder + "/" + folder, names)) return true;
        }
    }
    for (const auto& folder : pictureFolders_) {
        if (anyPicture(folder, names)) return true;
    }
    return false;
}

bool ThemeIcons::mayHave(std::string_view name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string_view::npos) return true;  // not a theme's name at all
    if (!themes_) findThemes();
    // The name, then each name it falls back to by dropping its last dash-separated part.
    std::vector<std::string_view> names{name};
    for (auto dash = name.rfind('-'); dash != std::string_view::npos && dash != 0;
         dash = name.rfind('-')) {
        name = name.substr(0, dash);
        names.push_back(name);
    }
    return hasAny(names);
}

}  // namespace orvanto::posix
