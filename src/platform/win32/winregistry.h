// SPDX-License-Identifier: MIT
#pragma once

#include "platform/registry.h"

namespace orvanto::win32 {

// The real registry, through RegOpenKeyExA, RegQueryValueExA and RegCloseKey. Text values come
// back as UTF-8.
class WinRegistry final : public platform::Registry {
public:
    bool open(Root root, const std::string& keyName, Key& key) override;
    bool query(Key key, const std::string& valueName, std::uint32_t& type,
               std::vector<std::uint8_t>& data, std::uint32_t& size) override;
    void close(Key key) override;
};

// GetFileAttributesW: a file that is neither a folder nor hidden nor a system file.
class WinFileTest final : public platform::FileTest {
public:
    bool isNormalFile(const std::string& path) const override;
    std::string inFolder(const std::string& folder, const std::string& fileName) const override;
};

}  // namespace orvanto::win32
