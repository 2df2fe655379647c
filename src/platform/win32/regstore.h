// SPDX-License-Identifier: MIT
#pragma once

#include "platform/settingsstore.h"

namespace orvanto::win32 {

// The settings store in the per-user registry branch of the classic runtime's application
// settings: HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>, one
// REG_SZ value per key. Every set is written at once; commit reports whether they all were.
class RegistrySettingsStore final : public platform::SettingsStore {
public:
    std::string get(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view fallback) const override;
    void set(std::string_view application, std::string_view section, std::string_view key,
             std::string_view value) override;
    bool commit() override;

private:
    bool failed_ = false;
};

}  // namespace orvanto::win32
