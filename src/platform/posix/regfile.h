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
// match without regard to case. A file that cannot be read whole holds no keys. The file is read
// anew whenever a key is opened while none is open, so that what an administrator installs or
// changes counts at the next look-up, as the Windows registry's does.
class RegFileRegistry final : public platform::Registry {
public:
    // The file found by defaultPath() at each read.
    explicit RegFileRegistry(const platform::Text& text);
    // `file`, or none when it is empty.
    RegFileRegistry(std::filesystem::path file, const platform::Text& text);

    // Orvanto/machine.reg in the first folder of $XDG_CONFIG_DIRS (default /etc/xdg) that has
    // it; an empty path when none has.
    static std::filesystem::path defaultPath();

    bool open(Root root, const std::string& keyName, Key& key) override;
    bool query(Key key, const std::string& valueName, std::uint32_t& type,
               std::vector<std::uint8_t>& data, std::uint32_t& size) override;
    void close(Key key) override;

    struct Value {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };
    // Parses the text of a ".reg" file; false, leaving `keys` empty, when it is malformed.
    bool parse(std::string_view content);

private:
    void load();

    std::filesystem::path file_;
    bool searched_ = false;  // the file is the one defaultPath() finds at each read
    const platform::Text& text_;
    std::size_t openKeys_ = 0;
    // Folded full key path ("hkey_local_machine\software\..."), then folded value name.
    std::vector<std::pair<std::string, std::map<std::string, Value>>> keys_;
};

// Normal files: regular, and not hidden (a name that starts with ".").
class PosixFileTest final : public platform::FileTest {
public:
    bool isNormalFile(const std::string& path) const override;
    std::string inFolder(const std::string& folder, const std::string& fileName) const override;
};

}  // namespace orvanto::posix
