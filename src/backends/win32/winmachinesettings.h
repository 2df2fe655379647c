// SPDX-License-Identifier: MIT
#pragma once

#include "platform/machinesettings.h"

namespace orvanto::win32 {

// The machine-wide registry, read with RegGetValueW under HKEY_LOCAL_MACHINE (text as UTF-8);
// normal files through GetFileAttributesW: neither a folder nor hidden nor a system file.
class WinMachineSettings final : public platform::MachineSettings {
public:
    std::optional<std::string> valueText(const std::string& key,
                                         const std::string& name) const override;
    std::string inFolder(const std::string& folder, const std::string& fileName) const override;
    bool isNormalFile(const std::string& path) const override;
};

}  // namespace orvanto::win32
