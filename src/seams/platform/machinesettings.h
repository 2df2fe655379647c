// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace orvanto::platform {

// The machine-wide settings that name the system-information tool, and the files they name.
class MachineSettings {
public:
    MachineSettings() = default;
    MachineSettings(const MachineSettings&) = delete;
    MachineSettings& operator=(const MachineSettings&) = delete;
    virtual ~MachineSettings() = default;

    // The text of value `name` under the machine-wide key `key` (a path below
    // HKEY_LOCAL_MACHINE, names without regard to case): a text as it is, a number in
    // hexadecimal, a value of another type as empty text. Nothing when there is no such key or
    // value, or it cannot be read.
    virtual std::optional<std::string> valueText(const std::string& key,
                                                 const std::string& name) const = 0;

    // `fileName` in `folder`, joined with the platform's separator. Never fails.
    virtual std::string inFolder(const std::string& folder, const std::string& fileName) const = 0;

    // Whether `path` is a normal file: not a folder, not hidden, not a system file. False for
    // anything missing or unreadable too.
    virtual bool isNormalFile(const std::string& path) const = 0;
};

}  // namespace orvanto::platform
