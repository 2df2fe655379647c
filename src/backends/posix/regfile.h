// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machinesettings.h"
#include "platform/text.h"

namespace orvanto::posix {

// The machine-wide settings as a file in the ".reg" export syntax ("Windows Registry Editor
// Version 5.00" or "REGEDIT4"), read-only. Key paths and value names match without regard to
// case. A file that cannot be read whole holds no keys. The file is read anew at each look-up,
// so that what an administrator installs or changes counts at once, as the Windows registry's
// does. Normal files are regular, and not hidden (a name that starts with ".").
class RegFile final : public platform::MachineSettings {
public:
    // The file found by defaultPath() at each read.
    explicit RegFile(const platform::Text& text);
    // `file`, or none when it is empty.
    RegFile(std::filesystem::path file, const platform::Text& text);

    // Orvanto/machine.reg in the first folder of $XDG_CONFIG_DIRS (default /etc/xdg) that has
    // it; an empty path when none has.
    static std::filesystem::path defaultPath();

    std::optional<std::string> valueText(const std::string& key,
                                         const std::string& name) const override;
    std::string inFolder(const std::string& folder, const std::string& fileName) const override;
    bool isNormalFile(const std::string& path) const override;

    // Value types, by their registry numbers.
    static constexpr std::uint32_t kString = 1;  // REG_SZ, as UTF-8 text here
    static constexpr std::uint32_t kDword = 4;   // REG_DWORD, four bytes, least significant first

    struct Value {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };
    // Parses the text of a ".reg" file in place of what was read before; false, holding no
    // keys, when it is malformed.
    bool parse(std::string_view content) const;
    // The value as the file that was last parsed holds it.
    const Value* find(const std::string& key, const std::string& name) const;

private:
    void load() const;

    std::filesystem::path file_;
    bool searched_ = false;  // the file is the one defaultPath() finds at each read
    const platform::Text& text_;
    // Folded full key path ("hkey_local_machine\software\..."), then folded value name.
    // What the file held at the last look-up.
    mutable std::vector<std::pair<std::string, std::map<std::string, Value>>> keys_;
};

}  // namespace orvanto::posix
