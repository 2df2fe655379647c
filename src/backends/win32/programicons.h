// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "win32/scopedwin.h"

namespace orvanto::win32 {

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
