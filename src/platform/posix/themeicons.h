// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanto::posix {

// Whether an installed icon theme, or a folder of loose pictures, may hold an icon of a given
// name: a cheap answer before a toolkit's own look-up, which builds an index of the whole theme
// (hicolor alone names 650 folders) and keeps it for good. A theme whose icon-theme.cache is up
// to date answers from that cache, read in small pieces rather than mapped; any other theme is
// looked through in the folders its index.theme names. Only "no" is certain: then no theme of
// any name in these folders has the icon, nor any name it falls back to by dropping its last
// dash-separated part.
class ThemeIcons {
public:
    // `themeFolders` hold themes (~/.icons, $XDG_DATA_DIRS/icons); `pictureFolders` hold loose
    // pictures (/usr/share/pixmaps). Nothing is read before the first question.
    ThemeIcons(std::vector<std::string> themeFolders, std::vector<std::string> pictureFolders);

    bool mayHave(std::string_view name);

private:
    struct Theme {
        std::string folder;
        bool cached;  // its icon-theme.cache is up to date
    };
    void findThemes();
    bool hasAny(const std::vector<std::string_view>& names) const;

    std::vector<std::string> themeFolders_;
    std::vector<std::string> pictureFolders_;
    std::optional<std::vector<Theme>> themes_;
};

// The hash of an icon name in an icon-theme.cache.
unsigned iconCacheHash(std::string_view name);

}  // namespace orvanto::posix
