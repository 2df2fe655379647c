// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace orvanto::posix {

// The absolute folders of a colon-separated list such as PATH or XDG_DATA_DIRS, in order. Empty
// and relative pieces would mean the current folder or one below it, and are left out. Split by
// hand: a string stream would set up the C++ locale machinery, some hundred kilobytes, for it.
inline std::vector<std::string_view> absoluteFolders(std::string_view list) {
    std::vector<std::string_view> folders;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string_view folder = list.substr(start, end - start);
        start = end + 1;
        if (!folder.empty() && folder.front() == '/') folders.push_back(folder);
    }
    return folders;
}

}  // namespace orvanto::posix
