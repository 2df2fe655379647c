// SPDX-License-Identifier: MIT
#include "win32/regstore.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>

#include "win32/scopedwin.h"
#include "win32/utf.h"

namespace orvanto::win32 {

namespace {

using Status = platform::SettingsStore::SaveResult::Status;

constexpr wchar_t kRoot[] = L"Software\\VB and VBA Program Settings\\";

// Relative to HKEY_CURRENT_USER: "Orvanto" and "settings" give Software\VB and VBA Program
// Settings\Orvanto\settings.
std::wstring keyPath(std::string_view application, std::string_view section) {
    return kRoot + widenExactly(application) + L"\\" + widenExactly(section);
}

bool isText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// For messages about values that are not text, so the text types have no case here. A type without
// a name of its own shows its number, as in "type 8".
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

// A value as the registry holds it: missing, or its type and, when it is text, the text.
struct Held {
    bool found = false;
    DWORD type = REG_NONE;
    // Empty while `found` is true when the value is not text, or when its text could not be read
    // in the tries that query() makes.
    std::optional<std::string> text;
};

// Asks for type and size first, then reads the data only if the type is text. A null key reads as
// a missing value, so callers pass on the result of a failed open unchecked.
Held query(HKEY key, const std::wstring& name) {
    Held held;
    if (key == nullptr) return held;
    DWORD bytes = 0;
    held.found =
        RegQueryValueExW(key, name.c_str(), nullptr, &held.type, nullptr, &bytes) == ERROR_SUCCESS;
    if (!held.found || !isText(held.type)) return held;
    // The value may grow between the two calls: ask again with the size it has then.
    for (int tries = 0; tries < 3; ++tries) {
        // One element more than the size needs: 10 bytes give 6 elements, and an odd 11 bytes also
        // give 6, whose 12 bytes still hold them.
        std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD type = 0;
        DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_MORE_DATA) {
            // On ERROR_MORE_DATA the call has put the size it needs in `got`, which sizes the next
            // try's buffer.
            bytes = got;
            continue;
        }
        if (status != ERROR_SUCCESS) {
            // The value was there for the first call but cannot be read now, for instance because
            // it was deleted in between; it counts as missing.
            held.found = false;
            return held;
        }
        // The type may have changed since the first call as well, so the one that came with the
        // data counts.
        held.type = type;
        if (!isText(type)) return held;
        // The registry does not ensure a terminator, and the stored size includes any there are.
        // "ab" stored with one is 6 bytes, 3 characters, cut to 2 by the loop; a null inside the
        // text stays.
        std::size_t length = std::min<std::size_t>(got / sizeof(wchar_t), data.size());
        while (length > 0 && data[length - 1] == L'\0') --length;
        held.text = narrowExactly(std::wstring_view(data.data(), length));
        return held;
    }
    // The value outgrew the buffer at each try: it is reported as found and of a text type, but
    // without text. A reader then takes its fallback, and set() finds nothing equal and writes.
    return held;
}

// The registry as one save sees it, the mutex held: values are read and written at once, in
// the order they are set, until a write fails.
class RegistryEdit final : public platform::SettingsStore::Edit {
public:
    // Sees what set() wrote earlier in the same save, since writes go straight to the registry.
    // Opening without `create` keeps a mere read from making the key.
    std::optional<std::string> get(std::string_view application, std::string_view section,
                                   std::string_view key) const override {
        return query(open(application, section, false), widenExactly(key)).text;
    }
    // Unlike get(), true also for a value that is not text, so the two together tell such a value
    // from a missing one.
    bool holds(std::string_view application, std::string_view section,
               std::string_view key) const override {
        return query(open(application, section, false), widenExactly(key)).found;
    }
    void set(std::string_view application, std::string_view section, std::string_view key,
             std::string_view value) override {
        if (failure_) return;  // nothing after a failed write
        const std::wstring name = widenExactly(key);
        // Creates the section's key if it is missing, even when the value then turns out to need
        // no write.
        HKEY handle = open(application, section, true);
        if (handle == nullptr) {
            failure_ = "cannot open the registry key (error " + std::to_string(openError_) + ")";
            return;
        }
        const Held held = query(handle, name);
        // Checked before any write, so a value of another type is never replaced. The failure it
        // sets also stops the later calls.
        if (held.found && !isText(held.type)) {
            failure_ = "the registry value \"" + std::string(key) + "\" is not text (" +
                       typeName(held.type) +
                       "); it is left as it is, and nothing after it is saved";
            return;
        }
        if (held.text == value) return;  // what it holds already
        const std::wstring data = widenExactly(value);
        // A REG_EXPAND_SZ value stays one, so its variables still expand for whoever reads it;
        // only a new value becomes REG_SZ.
        const DWORD type = held.found ? held.type : REG_SZ;
        // The size is in bytes and counts the terminator: "abc" is stored as (3 + 1) * 2 = 8
        // bytes.
        const LSTATUS status = RegSetValueExW(
            handle, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        if (status != ERROR_SUCCESS) {
            failure_ = "cannot store a setting in the registry (error " +
                       std::to_string(static_cast<long>(status)) + "); nothing after it is saved";
        }
    }
    const std::optional<std::string>& failure() const { return failure_; }

private:
    // The key of an application's section, opened once per save; null when it cannot be (for
    // reading: when it is missing).
    HKEY open(std::string_view application, std::string_view section, bool create) const {
        const std::wstring path = keyPath(application, section);
        auto& key = keys_[path];
        // A failed read is remembered, so later reads of a missing section do not ask again. A
        // write still tries, because it can create the key; after that, reads use the handle it
        // got. Both ways ask for query and set rights, since one handle serves both.
        if (!key.handle && (create || !key.tried)) {
            key.tried = true;
            const LSTATUS status =
                create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                         KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.handle.out(),
                                         nullptr)
                       : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0,
                                       KEY_QUERY_VALUE | KEY_SET_VALUE, key.handle.out());
            if (status != ERROR_SUCCESS) {
                // set() reports this right after its own open, before another open can replace it.
                openError_ = status;
                key.handle.reset();
            }
        }
        return key.handle.get();
    }

    struct Key {
        ScopedKey handle;
        bool tried = false;
    };
    // Mutable because the const get() and holds() open keys as well. The handles close when the
    // edit goes, at the end of the save.
    mutable std::map<std::wstring, Key> keys_;
    mutable LSTATUS openError_ = ERROR_SUCCESS;
    std::optional<std::string> failure_;
};

}  // namespace

// Opens the key anew at each call with the right to read only, and takes no mutex, so it may run
// while another copy saves. The fallback stands in for a missing key, a missing value and one that
// is not text; an empty text is returned as it is.
std::string RegistrySettingsStore::get(std::string_view application, std::string_view section,
                                       std::string_view key, std::string_view fallback) const {
    ScopedKey handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath(application, section).c_str(), 0, KEY_QUERY_VALUE,
                      handle.out()) != ERROR_SUCCESS) {
        return std::string(fallback);
    }
    const Held held = query(handle.get(), widenExactly(key));
    // Remembers the value for readProblems(), once however often it is read, until kNotTextKept
    // different ones are held. The list is not cleared here, so a value mended later stays in it.
    if (held.found && !isText(held.type) && notText_.size() < kNotTextKept) {
        const std::string said = "\"" + std::string(key) + "\" (" + typeName(held.type) + ")";
        if (std::find(notText_.begin(), notText_.end(), said) == notText_.end()) {
            notText_.push_back(said);
        }
    }
    return held.text ? *held.text : std::string(fallback);
}

std::vector<platform::StoreProblem> RegistrySettingsStore::readProblems() const {
    if (notText_.empty()) return {};
    platform::StoreProblem problem;
    problem.kind = platform::StoreProblem::Kind::NotText;
    problem.where = "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Orvanto\\settings";
    problem.names = notText_;
    return {problem};
}

platform::SettingsStore::SaveResult RegistrySettingsStore::save(
    const std::function<void(Edit&)>& edit) {
    // Another copy saving holds the mutex; one that ended while it held it left it abandoned,
    // which is ours then.
    const ScopedHandle mutex(CreateMutexW(nullptr, FALSE, kSaveMutex));
    if (!mutex) {
        return {Status::Failed,
                "cannot make the save's mutex (error " + std::to_string(GetLastError()) + ")"};
    }
    // A timeout of 0 returns at once: a save that meets another copy's gives HeldByAnother, and
    // `edit` is not called.
    const DWORD waited = WaitForSingleObject(mutex.get(), 0);
    if (waited == WAIT_TIMEOUT) return {Status::HeldByAnother, {}};
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        return {Status::Failed, "cannot take the save's mutex"};
    }
    // A new edit for each save, so neither open keys nor an earlier failure carry over.
    RegistryEdit editing;
    edit(editing);
    ReleaseMutex(mutex.get());
    // Values written before the failure stay in the registry; nothing is rolled back.
    if (editing.failure()) return {Status::Failed, *editing.failure()};
    return {};
}

}  // namespace orvanto::win32
