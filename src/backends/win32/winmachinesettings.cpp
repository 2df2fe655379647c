// SPDX-License-Identifier: MIT
#include "win32/winmachinesettings.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "win32/utf.h"

namespace orvanto::win32 {

// Answers questions about the machine from the registry and the file system, with UTF-8 on the
// caller's side and UTF-16 in the Windows calls. valueText() tells a value that cannot be read
// (nothing) from one whose type it does not turn into text (an empty string). A DWORD becomes
// upper-case hex without padding, so 255 reads "FF".
std::optional<std::string> WinMachineSettings::valueText(const std::string& key,
                                                         const std::string& name) const {
    // As much as the registry's classic readers take: a value larger than 1 KiB is not read.
    wchar_t data[1024 / sizeof(wchar_t) + 1] = {};
    DWORD bytes = sizeof data - sizeof(wchar_t);
    DWORD type = REG_NONE;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, widen(key).c_str(), widen(name).c_str(),
                     RRF_RT_ANY | RRF_NOEXPAND, &type, data, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (type == REG_DWORD && bytes >= sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data, sizeof number);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%lX", static_cast<unsigned long>(number));
        return std::string(hex);
    }
    if (type == REG_SZ) {
        // The byte count includes stored terminators: "ab" with its NUL is 6 bytes, so 3 units,
        // cut back to 2.
        std::size_t length = bytes / sizeof(wchar_t);
        while (length > 0 && data[length - 1] == L'\0') --length;
        return narrow(std::wstring_view(data, length));
    }
    // REG_EXPAND_SZ ends here too, since RRF_NOEXPAND leaves it unexpanded and of its own type.
    return std::string();
}

bool WinMachineSettings::isNormalFile(const std::string& path) const {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    // A path whose attributes cannot be read, a missing one included, counts as not normal.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

std::string WinMachineSettings::inFolder(const std::string& folder,
                                         const std::string& fileName) const {
    return folder + "\\" + fileName;
}

}  // namespace orvanto::win32
