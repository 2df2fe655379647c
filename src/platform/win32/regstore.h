// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/settingsstore.h"

namespace orvanto::win32 {

// The settings store in the per-user registry, under HKEY_CURRENT_USER\Software\VB and VBA
// Program Settings\<application>\<section>, one value per key. REG_SZ and REG_EXPAND_SZ values read
// as their text (the variables of the latter are left for the starter to expand); other types read
// as missing.
//
// Sets are held until commit, which writes, in the order they were set, only the values whose
// text differs from what get() read: a value this program could not read as text, or did not
// change, is left exactly as it is. A value keeps its type. The first write that fails stops the
// commit, so that what was set last (the list that names the entries) is never written ahead of
// what it names.
class RegistrySettingsStore final : public platform::SettingsStore {
public:
    std::string get(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view fallback) const override;
    void set(std::string_view application, std::string_view section, std::string_view key,
             std::string_view value) override;
    bool commit() override;
    // Names the values that read as missing because they are not text.
    std::string readReport() const override;

private:
    static constexpr std::size_t kNotTextKept = 5;  // named in the report, at the most

    struct Pending {
        std::uint64_t order;
        std::wstring keyPath;
        std::wstring name;
        std::string value;
    };

    // A value's address, folded as the registry folds names.
    static std::wstring address(std::wstring_view keyPath, std::wstring_view name);

    mutable std::map<std::wstring, std::string> answered_;  // what get() answered, by address
    std::map<std::wstring, Pending> pending_;               // by address
    std::uint64_t nextOrder_ = 0;
    mutable std::vector<std::string> notText_;  // the first values read that are not text
};

}  // namespace orvanto::win32
