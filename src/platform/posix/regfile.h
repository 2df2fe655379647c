// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"

namespace orvanto::posix {

// Machine-wide registry values read from a file in the ".reg" export syntax
// ("Windows Registry Editor Version 5.00" or "REGEDIT4"), read-only. Key paths and value names
// match without regard to case. A file that cannot be read whole holds no keys.
class RegFileRegistry final : public platform::Registry {
public:
    RegFileRegistry(std::filesystem::path file, const platform::Text& text);

    // Orvanto/machine.reg in the first folder of $XDG_CONFIG_DIRS (default /etc/xdg) that has
    // it; an empty path when none has.
    static std::filesystem::path defaultPath();

    bool open(Root root, const std::string& keyName, Key& key) override;
    bool query(Key key, const std::string& valueName, std::uint32_t& type,
               std::vector<std::uint8_t>& data, std::uint32_t& size) override;
    void close(Key) override {}

    struct Value {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };
    // Parses the text of a ".reg" file; false, leaving `keys` empty, when it is malformed.
    bool parse(std::string_view content);

private:
    void load();

    std::filesystem::path file_;
    const platform::Text& text_;
    bool loaded_ = false;
    // Folded full key path ("hkey_local_machine\software\..."), then folded value name.
    std::vector<std::pair<std::string, std::map<std::string, Value>>> keys_;
};

// Normal files: regular, and not hidden (a name that starts with ".").
class PosixFileTest final : public platform::FileTest {
public:
    bool isNormalFile(const std::string& path) const override;
};

}  // namespace orvanto::posix
