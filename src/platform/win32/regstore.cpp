// SPDX-License-Identifier: MIT
#include "platform/win32/regstore.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/win32/utf.h"

namespace orvanto::win32 {

namespace {

std::wstring keyPath(std::string_view application, std::string_view section) {
    return L"Software\\VB and VBA Program Settings\\" + widen(application) + L"\\" + widen(section);
}

}  // namespace

std::string RegistrySettingsStore::get(std::string_view application, std::string_view section,
                                       std::string_view key, std::string_view fallback) const {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath(application, section).c_str(), 0, KEY_QUERY_VALUE,
                      &handle) != ERROR_SUCCESS) {
        return std::string(fallback);
    }
    const std::wstring name = widen(key);
    std::string value(fallback);
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(handle, name.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        type == REG_SZ) {
        std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(handle, name.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &bytes) == ERROR_SUCCESS &&
            type == REG_SZ) {
            std::size_t length = bytes / sizeof(wchar_t);
            while (length > 0 && data[length - 1] == L'\0') --length;
            value = narrow(std::wstring_view(data.data(), length));
        }
    }
    RegCloseKey(handle);
    return value;
}

void RegistrySettingsStore::set(std::string_view application, std::string_view section,
                                std::string_view key, std::string_view value) {
    HKEY handle = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, keyPath(application, section).c_str(), 0,
                                     nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status == ERROR_SUCCESS) {
        const std::wstring data = widen(value);
        status = RegSetValueExW(handle, widen(key).c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    if (status != ERROR_SUCCESS) {
        failed_ = true;
        std::fprintf(stderr, "Orvanto: cannot store a setting in the registry (error %ld).\n",
                     static_cast<long>(status));
    }
}

bool RegistrySettingsStore::commit() {
    const bool saved = !failed_;
    failed_ = false;
    return saved;
}

}  // namespace orvanto::win32
