// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win32/scopedwin.h"

namespace orvanto::win32 {

// The program file that a command line starts, as CreateProcessW would find it: the quoted
// first word, or the whole line where it names a file, else the first word; variables
// expanded; a bare name searched where Windows searches. Empty when there is none.
std::wstring programOf(const std::string& commandLine);

using ScopedBitmap = Scoped<HBITMAP, deleteGdiObject>;

// The programs' own icons as 32-bit menu bitmaps with their alpha, at the small-icon size, kept
// by command line.
class ProgramIcons {
public:
    // The bitmap for what `commandLine` starts, or null when its program has no icon.
    HBITMAP bitmapFor(const std::string& commandLine);
    // Forgets the bitmaps of every other command line.
    void keepOnly(const std::vector<std::string>& commandLines);

private:
    std::map<std::string, ScopedBitmap> bitmaps_;
};

}  // namespace orvanto::win32
