// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvanto::platform {

// Machine-wide values in the Windows registry's shape: keys under a root, typed values.
class Registry {
public:
    enum class Root { LocalMachine };
    using Key = std::uintptr_t;

    // Value types, by their registry numbers.
    static constexpr std::uint32_t kString = 1;  // REG_SZ, as UTF-8 text here
    static constexpr std::uint32_t kDword = 4;   // REG_DWORD, four bytes, least significant first

    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    virtual ~Registry() = default;

    // Opens `keyName` under `root` for reading. Returns false when there is no such key or it
    // cannot be read.
    virtual bool open(Root root, const std::string& keyName, Key& key) = 0;

    // Reads value `valueName` of an open key into `data`, which holds the capacity on entry.
    // Sets its type and size in bytes. Returns false when there is no such value or it does not
    // fit.
    virtual bool query(Key key, const std::string& valueName, std::uint32_t& type,
                       std::vector<std::uint8_t>& data, std::uint32_t& size) = 0;

    // Closes a key that open() gave.
    virtual void close(Key key) = 0;
};

// The file system's answer to "is this a normal file": not a folder, not hidden, not a system
// file.
class FileTest {
public:
    FileTest() = default;
    FileTest(const FileTest&) = delete;
    FileTest& operator=(const FileTest&) = delete;
    virtual ~FileTest() = default;

    // False for anything missing or unreadable too.
    virtual bool isNormalFile(const std::string& path) const = 0;

    // `fileName` in `folder`, joined with the platform's separator. Never fails.
    virtual std::string inFolder(const std::string& folder, const std::string& fileName) const = 0;
};

}  // namespace orvanto::platform
