// SPDX-License-Identifier: MIT
// The ".reg" file that stands in for the machine-wide registry on Linux.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "posix/icutext.h"
#include "posix/regfile.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"

namespace orvanto::posix {
namespace {

// Shared by the tests below, which hand it to each RegFile they construct.
IcuText text;

// What `file` says for key\value: its type and bytes, or nothing.
struct Read {
    bool found = false;
    std::uint32_t type = 0;
    std::string bytes;
};

// The text from valueText() is dropped, since the call is made only to load the file before find()
// looks at the type and raw bytes. A registry with an empty path must keep what parse() gave it
// through this call, or the parsing tests would find nothing.
Read read(const RegFile& registry, const std::string& key, const std::string& value) {
    Read result;
    registry.valueText(key, value);  // each look-up reads the file anew
    if (const auto* found = registry.find(key, value)) {
        result.found = true;
        result.type = found->type;
        // Copied out, so the result doesn't depend on the registry's own storage after a later
        // look-up.
        result.bytes.assign(found->data.begin(), found->data.end());
    }
    return result;
}

TEST(RegFile, ReadsTheExportSyntax) {
    RegFile registry({}, text);
    // Backslashes are doubled inside quoted values but single in key headers. The hex list of
    // "Blob" runs on to a second line after a trailing backslash, and the last section reopens the
    // first key in another case.
    ASSERT_TRUE(
        registry.parse("Windows Registry Editor Version 5.00\r\n\r\n"
                       "; a comment\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tools]\r\n"
                       "\"Path\"=\"C:\\\\Program Files\\\\a \\\"b\\\"\"\r\n"
                       "@=\"the default\"\r\n"
                       "\"Count\"=dword:0000002a\r\n"
                       "\"Blob\"=hex:01,02,\\\r\n  03\r\n"
                       "\"Empty\"=hex(1):\r\n"
                       "\"Wide\"=hex(1):48,00,e9,00,00,00\r\n"
                       "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\r\n"
                       "\"Skipped\"=\"x\"\r\n"
                       "[HKEY_LOCAL_MACHINE\\software\\tools]\r\n"
                       "\"Later\"=\"same key\"\r\n"));
    struct Case {
        const char* key;
        const char* value;
        bool found;
        std::uint32_t type;
        std::string bytes;
    };
    // Strings come back as UTF-8 with their NUL counted: the path is 22 characters, so 23 bytes.
    // The dword 0000002a is stored low byte first, and the UTF-16 units 0048, 00e9, 0000 of "Wide"
    // become 48 C3 A9 00. "Empty" is found with no bytes at all, not even a NUL. An empty value
    // name asks for the "@" default, and a value under a "[-...]" header is not kept.
    const Case cases[] = {
        {"SOFTWARE\\Tools", "path", true, 1, std::string("C:\\Program Files\\a \"b\"\0", 23)},
        {"software\\TOOLS", "", true, 1, std::string("the default\0", 12)},
        {"SOFTWARE\\Tools", "Count", true, 4, std::string("\x2a\0\0\0", 4)},
        {"SOFTWARE\\Tools", "Blob", true, 3, "\x01\x02\x03"},
        {"SOFTWARE\\Tools", "Empty", true, 1, ""},
        {"SOFTWARE\\Tools", "Wide", true, 1, std::string("H\xC3\xA9\0", 4)},
        {"SOFTWARE\\Tools", "Later", true, 1, std::string("same key\0", 9)},
        {"SOFTWARE\\Gone", "Skipped", false, 0, ""},
        {"SOFTWARE\\Tools", "Missing", false, 0, ""},
    };
    for (const auto& c : cases) {
        const auto got = read(registry, c.key, c.value);
        EXPECT_EQ(got.found, c.found) << c.value;
        if (c.found) {
            EXPECT_EQ(got.type, c.type) << c.value;
            EXPECT_EQ(got.bytes, c.bytes) << c.value;
        }
    }
}

TEST(RegFile, AMalformedFileHoldsNoKeys) {
    // One fault per entry, among them a missing signature line, a value before any key, a dword of
    // two digits instead of eight, and nothing but blanks after the equals sign.
    const char* files[] = {
        "",
        "not a registry file\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"y\"\n",
        "REGEDIT4\n\"x\"=\"outside any key\"\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"unclosed\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:2a\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:zz\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=  \r\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n@=\n",
    };
    for (const char* file : files) {
        RegFile registry({}, text);
        EXPECT_FALSE(registry.parse(file)) << file;
        // Keys read before the bad line must not remain either.
        EXPECT_FALSE(read(registry, "A", "x").found) << file;
    }
}

TEST(RegFile, IsFoundInXdgConfigDirsAndTheShippedExampleReads) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder / "second/Orvanto");
    test::writeFile(folder / "second/Orvanto/machine.reg",
                    test::readFile(std::string(ORVANTO_SOURCE_DIR) + "/examples/machine.reg"));
    // The "first" folder is never created, so the search has to pass over it and go on to the
    // second.
    const std::string dirs = (folder / "first").string() + ":" + (folder / "second").string();
    // The lambda ends the variable's scope once the path is worked out; the registry below is
    // given that path explicitly.
    const auto path = [&] {
        const test::ScopedEnv configDirs("XDG_CONFIG_DIRS", dirs);
        return RegFile::defaultPath();
    }();
    EXPECT_EQ(path, folder / "second/Orvanto/machine.reg");
    RegFile registry(path, text);
    const auto got = read(registry, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH");
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.bytes, std::string("/usr/bin/hardinfo\0", 18));
}

// Read at each look-up: a file installed, changed or replaced by a FIFO after start counts at the
// next one, as the Windows registry does.
TEST(RegFile, IsReadAgainAtEachLookUp) {
    test::TempFolder folder;
    const auto file = folder / "xdg/Orvanto/machine.reg";
    const std::string key = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    // The tool's path goes into the quoted value unescaped, which works because it holds no
    // backslash or quote.
    auto install = [&](const std::string& tool) {
        std::filesystem::create_directories(file.parent_path());
        test::writeFile(file,
                        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + key + "]\n\"PATH\"=\"" + tool + "\"\n");
    };
    // Set before the registry is constructed, because this constructor is given no path, and kept
    // in scope for all the look-ups.
    const test::ScopedEnv configDirs("XDG_CONFIG_DIRS", (folder / "xdg").string());
    RegFile registry(text);
    EXPECT_FALSE(read(registry, key, "PATH").found) << "no file yet";
    install("/usr/bin/first");
    EXPECT_EQ(read(registry, key, "PATH").bytes, std::string("/usr/bin/first\0", 15));
    install("/usr/bin/second");
    EXPECT_EQ(read(registry, key, "PATH").bytes, std::string("/usr/bin/second\0", 16));
    // mkfifo() fails if the name already exists, so the regular file has to go first.
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test rather than fail it.
    EXPECT_FALSE(read(registry, key, "PATH").found) << "a FIFO is no file, and never waited on";
}

}  // namespace
}  // namespace orvanto::posix
