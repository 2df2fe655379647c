// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "platform/settingsstore.h"

namespace orvanto::win32 {

// The settings store in the per-user registry, under HKEY_CURRENT_USER\Software\VB and VBA
// Program Settings\<application>\<section>, one value per key. REG_SZ and REG_EXPAND_SZ values read
// as their text (the variables of the latter are left for the starter to expand); other types read
// as missing, and are never written over. Names and values convert without loss: text that is not
// well-formed UTF-16 reads as bytes that are not UTF-8, and is written back as it was.
//
// A save takes a mutex that every copy shares, without waiting, reads the registry as it is then
// and writes, in the order they were set, only the values whose text differs from what it holds.
// A value keeps its type. The first write that fails stops the save, so that what was set last
// (the list that names the entries) is never written ahead of what it names.
class RegistrySettingsStore final : public platform::SettingsStore {
public:
    // The mutex that saves take; tests hold it to play another copy that is saving.
    static constexpr const wchar_t* kSaveMutex = L"Local\\Orvanto.SettingsSave";

    std::string get(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view fallback) const override;
    SaveResult save(const std::function<void(Edit&)>& edit) override;
    // Names the values that read as missing because they are not text.
    std::vector<platform::StoreProblem> readProblems() const override;

private:
    static constexpr std::size_t kNotTextKept = 5;  // named in the report, at the most

    mutable std::vector<std::string> notText_;  // the first values read that are not text
};

}  // namespace orvanto::win32
