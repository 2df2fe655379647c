// SPDX-License-Identifier: MIT
#include "platform/win32/regstore.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/win32/scopedwin.h"
#include "platform/win32/utf.h"

namespace orvanto::win32 {

namespace {

// Reads settings straight from the registry and holds changes back until commit writes them. get
// notes its answer in answered_, set compares with that note and queues real changes in pending_,
// and commit writes the queue oldest first, moving each written value from pending_ to answered_.
// Both maps are keyed by the folded address, so spellings that differ only in case share an entry.
// get does not look in pending_: until commit it answers from what the registry holds.
std::wstring keyPath(std::string_view application, std::string_view section) {
    return L"Software\\VB and VBA Program Settings\\" + widen(application) + L"\\" + widen(section);
}

// get and commit share this test, so a value that cannot be read as text is not overwritten
// either.
bool isText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Upper case, as the registry compares names.
std::wstring folded(std::wstring_view text) {
    std::wstring out(text);
    if (!out.empty()) {
        CharUpperBuffW(out.data(), static_cast<DWORD>(out.size()));
    }
    return out;
}

// A type without a case here is given by its number, 8 as "type 8".
std::string typeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN:
            return "REG_DWORD_BIG_ENDIAN";
        case REG_LINK:
            return "REG_LINK";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            return "type " + std::to_string(type);
    }
}

}  // namespace

std::wstring RegistrySettingsStore::address(std::wstring_view keyPath, std::wstring_view name) {
    std::wstring folded = win32::folded(keyPath);
    // The null keeps path and name apart: without it "ab" with "c" and "a" with "bc" would share
    // an address.
    folded += L'\0';
    folded += win32::folded(name);
    return folded;
}

std::string RegistrySettingsStore::get(std::string_view application, std::string_view section,
                                       std::string_view key, std::string_view fallback) const {
    const std::wstring path = keyPath(application, section);
    const std::wstring name = widen(key);
    std::string value(fallback);
    ScopedKey handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, handle.out()) ==
        ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD bytes = 0;
        const bool found = RegQueryValueExW(handle.get(), name.c_str(), nullptr, &type, nullptr,
                                            &bytes) == ERROR_SUCCESS;
        // Values beyond the limit go unnamed, and one that is read again is listed once.
        if (found && !isText(type) && notText_.size() < kNotTextKept) {
            const std::string said = "\"" + std::string(key) + "\" (" + typeName(type) + ")";
            if (std::find(notText_.begin(), notText_.end(), said) == notText_.end()) {
                notText_.push_back(said);
            }
        }
        if (found && isText(type)) {
            std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
            // bytes still holds the size from the first query, so a value that grew in between
            // makes this one fail and the fallback stands.
            if (RegQueryValueExW(handle.get(), name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(data.data()), &bytes) == ERROR_SUCCESS &&
                isText(type)) {
                // Stored text may or may not end in a null: "abc" with one is 8 bytes, four units,
                // and is cut to 3.
                std::size_t length = bytes / sizeof(wchar_t);
                while (length > 0 && data[length - 1] == L'\0') --length;
                value = narrow(std::wstring_view(data.data(), length));
            }
        }
    }
    // The fallback is noted as well, so setting a missing value to the fallback it was read with
    // creates nothing in the registry.
    answered_[address(path, name)] = value;
    return value;
}

std::string RegistrySettingsStore::readReport() const {
    if (notText_.empty()) return {};
    const bool one = notText_.size() == 1;
    std::string names;
    for (const auto& value : notText_) names += (names.empty() ? "" : ", ") + value;
    const std::string them = one ? "it" : "them";
    return "Orvanto could not read " + names + (one ? ", a value that is" : ", values that are") +
           " not text, under HKEY_CURRENT_USER\\Software\\VB and VBA Program "
           "Settings\\Orvanto\\settings, and left " +
           them + " out. The registry still holds " + them + ", and Orvanto does not write over " +
           them + ".";
}

void RegistrySettingsStore::set(std::string_view application, std::string_view section,
                                std::string_view key, std::string_view value) {
    const std::wstring path = keyPath(application, section);
    const std::wstring name = widen(key);
    const std::wstring where = address(path, name);
    const auto answered = answered_.find(where);
    const auto pending = pending_.find(where);
    // The pending test matters when a change is taken back: after reading "a", setting "b" and
    // then "a" must replace the queued "b", or commit would write it.
    if (pending == pending_.end() && answered != answered_.end() && answered->second == value) {
        return;  // what was read: no change, and the value stays exactly as stored
    }
    // Setting a value again gives it a new number, so A, B, A is written as B, then A.
    pending_[where] = Pending{nextOrder_++, path, name, std::string(value)};
}

bool RegistrySettingsStore::commit() {
    std::vector<std::pair<std::wstring, const Pending*>> order;
    order.reserve(pending_.size());
    for (const auto& [where, change] : pending_) order.emplace_back(where, &change);
    // The map is sorted by address, so the order of setting has to be restored here.
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
    for (const auto& [where, change] : order) {
        ScopedKey handle;
        LSTATUS status =
            RegCreateKeyExW(HKEY_CURRENT_USER, change->keyPath.c_str(), 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, handle.out(), nullptr);
        if (status == ERROR_SUCCESS) {
            DWORD type = REG_SZ;
            const LSTATUS found = RegQueryValueExW(handle.get(), change->name.c_str(), nullptr,
                                                   &type, nullptr, nullptr);
            if (found == ERROR_SUCCESS && !isText(type)) {
                std::fprintf(stderr,
                             "Orvanto: the registry value \"%s\" is not text (type %lu); it is "
                             "left as it is, and nothing after it is saved.\n",
                             narrow(change->name).c_str(), static_cast<unsigned long>(type));
                // This change and those after it stay in pending_ for a later commit; the ones
                // before it are already written.
                return false;
            }
            // A failed query says nothing reliable about the type, so a new value starts as
            // REG_SZ.
            if (found != ERROR_SUCCESS) type = REG_SZ;
            const std::wstring data = widen(change->value);
            // The size is in bytes and counts the null: "abc" is stored as 8.
            status = RegSetValueExW(handle.get(), change->name.c_str(), 0, type,
                                    reinterpret_cast<const BYTE*>(data.c_str()),
                                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        }
        if (status != ERROR_SUCCESS) {
            // Stopped here: what was set after this one, the list last, keeps what it held.
            std::fprintf(stderr,
                         "Orvanto: cannot store a setting in the registry (error %ld); nothing "
                         "after it is saved.\n",
                         static_cast<long>(status));
            return false;
        }
        // The copy comes before the erase, which destroys what change points to; pointers to the
        // other entries of a std::map stay valid.
        answered_[where] = change->value;
        pending_.erase(where);
    }
    return true;
}

}  // namespace orvanto::win32
