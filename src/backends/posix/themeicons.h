// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanto::posix {

// An icon-theme.cache's bytes, as the desktop's tool writes them: numbers big-endian, a list of
// the folders it covers, and a hash table of icon names whose buckets chain icons by offset.
// Every count, offset and chain is checked against the bytes, so that any bytes, a broken or
// hostile file included, give an answer after a bounded amount of work.
class IconCache {
public:
    explicit IconCache(std::string_view bytes) : bytes_(bytes) {}

    // The folders it covers, relative to the theme; nothing when these bytes are no cache of
    // the version known here, are broken, or claim more folders than any theme has.
    std::optional<std::vector<std::string_view>> folders() const;
    // The number of folders it claims to cover, whether or not the bytes hold them; 0 where it
    // cannot say.
    std::uint32_t claimedFolders() const;
    // Whether it names any of `names`. A broken table or a chain too long to follow says yes:
    // the cache may name them.
    bool namesAny(const std::vector<std::string_view>& names) const;

private:
    std::optional<std::uint32_t> number(std::size_t at, std::size_t bytes = 4) const;
    std::optional<std::string_view> text(std::size_t at, std::size_t longest) const;

    std::string_view bytes_;
};

// Whether an installed icon theme, or a folder of loose pictures, may hold an icon of a given
// name: a cheap answer before a toolkit's own look-up, which builds an index of the whole theme
// (hicolor alone names 650 folders) and keeps it for good. A theme whose icon-theme.cache is up
// to date answers from that cache, read whole when it is a regular file of at most 16 MiB; any
// other theme is looked through in the folders its index.theme names, and where it has a cache
// that is out of date, only in those changed since the cache was made. Only "no" is certain:
// then no theme of any name in these folders has the icon, nor any name it falls back to by
// dropping its last dash-separated part. The themes are found once, with whether each is hostile
// (below); whether a theme's cache is up to date is learnt at the first question that searches
// the theme. Each question costs a bounded number of file look-ups and bytes read, however many
// themes, folders or names the files claim; past that bound the answer is yes. A folder of themes
// where one holds a cache or an index.theme that a toolkit's own reader would wait on or spin over
// (a FIFO, a file past the size of any, a crafted count) is hostile: its themes answer nothing, and
// a toolkit should not search it. Where there are more themes than can be looked through, every
// answer is no, so that the toolkit is never asked for a theme's icon.
class ThemeIcons {
public:
    // `themeFolders` hold themes (~/.icons, $XDG_DATA_DIRS/icons); `pictureFolders` hold loose
    // pictures (/usr/share/pixmaps). Nothing is read before the first question.
    ThemeIcons(std::vector<std::string> themeFolders, std::vector<std::string> pictureFolders);

    bool mayHave(std::string_view name);
    // The same, of the themes a toolkit searches: those named in `searched`, and those they
    // inherit from (Inherits in their index.theme), and of the picture folders. A theme outside
    // them is never read, nor looked through beyond what tells whether it is hostile. Where they
    // are more than 64, the answer is no: the toolkit's own walk through them would hold it.
    bool mayHave(std::string_view name, const std::vector<std::string>& searched);
    // The theme folders that are hostile, or that could not all be looked through; the toolkit's
    // own search leaves them out.
    const std::vector<std::string>& hostileFolders();

    // What the question being answered may still cost.
    class Budget;

private:
    struct Theme {
        std::string folder;
        // Whether its icon-theme.cache is up to date, the themes its index.theme inherits from,
        // and, where its cache is out of date, the folders its index names that changed since,
        // once a question needed to know.
        std::optional<bool> upToDate;
        std::optional<std::vector<std::string>> inherits;
        std::optional<std::vector<std::string>> changedSinceCache;
    };
    void findThemes();
    bool ask(std::string_view name, const std::vector<std::string>* searched);
    bool hasAny(const std::vector<std::string_view>& names,
                const std::vector<std::string>* searched, Budget& budget);

    std::vector<std::string> themeFolders_;
    std::vector<std::string> pictureFolders_;
    std::optional<std::vector<Theme>> themes_;  // of the folders that are not hostile
    std::vector<std::string> hostile_;
    // There were more themes than can be looked through: every answer is no, so that the toolkit
    // is never asked.
    bool refused_ = false;
};

// What an index.theme's text names in its "Icon Theme" group, each name non-empty and without its
// surrounding blanks, at most 4096 of each kind: its folders (Directories and ScaledDirectories)
// and the themes it inherits from (Inherits). The names point into the text.
struct ThemeIndex {
    std::vector<std::string_view> folders;
    std::vector<std::string_view> inherits;
};
ThemeIndex readThemeIndex(std::string_view text);

// The hash of an icon name in an icon-theme.cache.
unsigned iconCacheHash(std::string_view name);

}  // namespace orvanto::posix
