// SPDX-License-Identifier: MIT
#include "platform/win32/winregistry.h"

#include <windows.h>

#include "platform/win32/utf.h"

namespace orvanto::win32 {

// Reads machine-wide registry values and file attributes for the platform interfaces. open casts
// the Windows key handle to the integer Key, which query and close cast back, so a key that was
// opened must be closed once and not used afterwards. Root is ignored, as LocalMachine is its one
// value.
bool WinRegistry::open(Root, const std::string& keyName, Key& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    key = reinterpret_cast<Key>(handle);
    return true;
}

bool WinRegistry::query(Key key, const std::string& valueName, std::uint32_t& type,
                        std::vector<std::uint8_t>& data, std::uint32_t& size) {
    DWORD kind = 0;
    DWORD bytes = static_cast<DWORD>(data.size());
    if (RegQueryValueExA(reinterpret_cast<HKEY>(key), valueName.c_str(), nullptr, &kind,
                         data.data(), &bytes) != ERROR_SUCCESS) {
        return false;
    }
    type = kind;
    size = bytes;
    if (kind == REG_SZ && bytes > 0) {
        // The A function gives the system code page; the program speaks UTF-8.
        const int length = static_cast<int>(bytes);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        // With an explicit length a stored null is converted like any other character. The result
        // is cut to the units written, since one character may take several bytes.
        wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
            CP_ACP, 0, reinterpret_cast<const char*>(data.data()), length, wide.data(), length)));
        const std::string text = narrow(wide);
        // Text can grow here: é is one byte in code page 1252 and two in UTF-8. Type and size are
        // already set when this returns false.
        if (text.size() > data.size()) return false;
        std::copy(text.begin(), text.end(), data.begin());
        size = static_cast<std::uint32_t>(text.size());
    }
    return true;
}

void WinRegistry::close(Key key) {
    RegCloseKey(reinterpret_cast<HKEY>(key));
}

bool WinFileTest::isNormalFile(const std::string& path) const {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    // A read-only archive file, 0x21, has no bit in the 0x16 mask and passes; a hidden one, 0x22,
    // does not.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

std::string WinFileTest::inFolder(const std::string& folder, const std::string& fileName) const {
    return folder + "\\" + fileName;
}

}  // namespace orvanto::win32
