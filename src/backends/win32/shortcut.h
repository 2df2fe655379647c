// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace orvanto::win32 {

// What a shell shortcut (".lnk") starts: its target and its arguments.
struct ShortcutTarget {
    std::wstring path;
    std::wstring arguments;
};

// Reads the shortcut at `path` through the shell's IShellLinkW, which keeps the arguments that
// the file dialog's own dereferencing drops. Nothing when it is no shortcut or names no file.
std::optional<ShortcutTarget> readShortcut(const std::wstring& path);

}  // namespace orvanto::win32
