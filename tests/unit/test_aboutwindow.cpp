// SPDX-License-Identifier: MIT
// "System Info..." against the real machine settings and program starter: on Linux a ".reg"
// file in a temporary folder, on Windows the machine-wide registry itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "about/aboutwindow.h"
#include "support/fakeplatform.h"
#include "support/memorystore.h"
#include "support/platformtext.h"
#include "support/record.h"
#include "tray/traywindow.h"

#ifdef _WIN32
#include <windows.h>

#include "win32/winmachinesettings.h"
#include "win32/winstarter.h"
#else
#include "posix/posixstarter.h"
#include "posix/regfile.h"
#endif

namespace orvanto {
namespace {

namespace fs = std::filesystem;
using platform::MessageStyle;

// Value types, by their registry numbers.
constexpr std::uint32_t kString = 1;  // REG_SZ
constexpr std::uint32_t kDword = 4;   // REG_DWORD

// Both paths leave out the root: the registry calls take it as an argument of its own, and the
// ".reg" writer puts it in front.
constexpr const char* kMsinfo = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr const char* kLocation = "SOFTWARE\\Microsoft\\Shared Tools Location";

// A value to put under HKEY_LOCAL_MACHINE: its key, name, type and bytes.
struct MachineValue {
    std::string key;
    std::string name;
    std::uint32_t type;
    // The bytes as the registry stores them: text with its ending zero, a DWORD lowest byte first.
    std::vector<std::uint8_t> data;
};

// The ending zero counts in the size: "ab" gives three bytes and empty text gives one. A value of
// size 0 therefore has to be built by hand.
MachineValue textValue(const std::string& key, const std::string& name, const std::string& value) {
    std::vector<std::uint8_t> bytes(value.begin(), value.end());
    bytes.push_back(0);
    return {key, name, kString, bytes};
}

#ifdef _WIN32
using PlatformStarter = win32::WinStarter;

// The machine-wide registry of the test prefix.
class Machine {
public:
    // Clearing at both ends keeps values of a run that broke off out of this test, and this test's
    // values out of the next.
    Machine() { clear(); }
    ~Machine() { clear(); }
    // Exactly these values under the two keys, nothing left from before.
    void set(const std::vector<MachineValue>& values) {
        clear();
        for (const auto& v : values) {
            HKEY key = nullptr;
            // Makes the key with the ones above it, or opens it when an earlier value of the list
            // has made it already.
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, v.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr);
            RegSetValueExA(key, v.name.c_str(), 0, v.type, v.data.empty() ? nullptr : v.data.data(),
                           static_cast<DWORD>(v.data.size()));
            RegCloseKey(key);
        }
    }
    const platform::MachineSettings& settings() { return settings_; }

private:
    static void clear() {
        // RegDeleteKeyA does not delete a key that still has subkeys, so the tree goes first. Keys
        // that are not there make the calls fail, which changes nothing.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kMsinfo);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMsinfo);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kLocation);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kLocation);
    }
    win32::WinMachineSettings settings_;
};
#else
using PlatformStarter = posix::PosixStarter;

// A ".reg" file standing in for the machine-wide registry.
class Machine {
public:
    // The process number keeps test programs that run at the same time apart. The file itself is
    // first written by set().
    Machine()
        : file_(fs::temp_directory_path() /
                ("orvanto-machine-" + std::to_string(::getpid()) + ".reg")) {}
    ~Machine() { fs::remove(file_); }
    void set(const std::vector<MachineValue>& values) {
        std::ofstream out(file_);
        out << "Windows Registry Editor Version 5.00\n";
        for (const auto& v : values) {
            // Each value gets its own key heading, even when the one before had the same key, so
            // the reader meets one key several times in a file.
            out << "\n[HKEY_LOCAL_MACHINE\\" << v.key << "]\n\"" << v.name << "\"=";
            if (v.type == kString && !v.data.empty()) {
                // The quoted form has no ending zero, so the last byte is dropped. The condition
                // above makes sure there is one to drop.
                std::string value(v.data.begin(), v.data.end() - 1);
                out << '"';
                // Backslashes and quotes are escaped in quoted text: C:\Tools is written as
                // C:\\Tools.
                for (char c : value) out << (c == '\\' || c == '"' ? "\\" : "") << c;
                out << "\"\n";
            } else if (v.type == kDword) {
                char hex[16];
                // The file wants the number highest byte first, so the bytes are taken backwards:
                // {0x2a, 0x01, 0, 0} becomes 0000012a. The data must hold four bytes.
                std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", v.data[3], v.data[2], v.data[1],
                              v.data[0]);
                out << "dword:" << hex << "\n";
            } else {
                // Other types go out as raw bytes: type 3 with {1, 2, 3} becomes hex(3):01,02,03.
                // Text of size 0 comes here too, as hex(1): with nothing after it, because quotes
                // would make it empty text instead.
                out << "hex(" << v.type << "):";
                for (std::size_t i = 0; i < v.data.size(); ++i) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02x", v.data[i]);
                    out << (i ? "," : "") << hex;
                }
                out << "\n";
            }
        }
        // Closed first, so that the whole text is in the file before a RegFile is made on it. The
        // new RegFile replaces the old one, and a reference taken from settings() before this call
        // is dangling afterwards.
        out.close();
        settings_ = std::make_unique<posix::RegFile>(file_, text_);
    }
    const platform::MachineSettings& settings() {
        // A test that set nothing gets a file with only its header line, so there is always an
        // object to refer to.
        if (!settings_) set({});
        return *settings_;
    }

private:
    fs::path file_;
    test::PlatformText text_;
    std::unique_ptr<posix::RegFile> settings_;
};
#endif

// Members are built in the order they are declared, and some take others by reference: `guard`
// needs `toolkit`, and `settings` needs `text`. Keep each one below what it uses.
class AboutTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orvanto-about-" + std::to_string(counter++));
        fs::create_directories(folder / "empty");
        // The path goes into the environment, which a started program inherits. The helper's
        // record is then awaited at this same path.
        record = folder / "record";
#ifdef _WIN32
        SetEnvironmentVariableW(L"ORVANTO_RECORD", record.wstring().c_str());
#else
        ::setenv("ORVANTO_RECORD", record.c_str(), 1);
#endif
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Builds a new window on each call with the machine settings of that moment, so machine.set()
    // has to come first.
    AboutWindow about() {
        return AboutWindow({toolkit, tray, settings, starter, text, machine.settings()}, guard,
                           [] {});
    }
    // A copy of the helper as MSINFO32.EXE in the folder `where`, where the second key's rule
    // looks for it.
    std::string installTool(const std::string& where) {
        const std::string tool = (fs::path(where) / "MSINFO32.EXE").string();
        fs::copy_file(ORVANTO_HELPER, tool, fs::copy_options::overwrite_existing);
        return tool;
    }

    // Shared by the fixture's objects, of which there is one per test, so each test in a run gets
    // a folder of its own.
    static inline int counter = 0;
    test::PlatformText text;
    test::FakeToolkit toolkit;
    HandlerGuard guard{toolkit};
    test::FakeTray tray;
    test::MemoryStore settings{text};
    PlatformStarter starter;
    Machine machine;
    fs::path folder;
    fs::path record;
};

TEST_F(AboutTest, SystemInfoStartsWhatTheRegistryNamesOrSaysItIsUnavailable) {
    struct Case {
        const char* what;
        // A function, not a ready list, because some cases also make folders and files. That work
        // waits until the case's turn.
        std::function<std::vector<MachineValue>()> values;
        bool starts;
    };
    const std::string helper = ORVANTO_HELPER;
    const Case cases[] = {
        {"the first key, started as it is",
         [&] { return std::vector{textValue(kMsinfo, "PATH", "\"" + helper + "\" sysinfo")}; },
         true},
        {"the first key naming a missing program",
         [&] { return std::vector{textValue(kMsinfo, "PATH", (folder / "missing.exe").string())}; },
         false},
        {"only the second key, without the tool",
         [&] { return std::vector{textValue(kLocation, "MSINFO", (folder / "empty").string())}; },
         false},
        {"only the second key, with the tool",
         [&] {
             const auto tools = folder / "tools";
             fs::create_directories(tools);
             installTool(tools.string());
             return std::vector{textValue(kLocation, "MSINFO", tools.string())};
         },
         true},
#ifdef _WIN32
        {"only the second key, the tool hidden",
         [&] {
             const auto hidden = folder / "hidden";
             fs::create_directories(hidden);
             const auto tool = installTool(hidden.string());
             SetFileAttributesA(tool.c_str(), FILE_ATTRIBUTE_HIDDEN);
             return std::vector{textValue(kLocation, "MSINFO", hidden.string())};
         },
         false},
#endif
        {"only the second key, the tool's name a folder",
         [&] {
             const auto tools = folder / "folder-tools";
             // Something by the tool's name exists here but cannot be started, so a check for mere
             // existence would not be enough.
             fs::create_directories(tools / "MSINFO32.EXE");
             return std::vector{textValue(kLocation, "MSINFO", tools.string())};
         },
         false},
        {"neither key", [] { return std::vector<MachineValue>{}; }, false},
        {"a DWORD where the path should be",
         [] {
             // Read by the rule the next test checks, this number becomes the text 2A, which is no
             // path to a program.
             return std::vector{MachineValue{kMsinfo, "PATH", kDword, {0x2a, 0, 0, 0}}};
         },
         false},
        {"a value of size 0",
         [] {
             return std::vector{MachineValue{kMsinfo, "PATH", kString, {}}};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes and record are emptied for each case. A record left by an earlier start would be
        // found at once and pass for a new one.
        toolkit.boxes.clear();
        fs::remove(record);
        machine.set(c.values());
        about().startSystemInfo();
        if (c.starts) {
            // Comes back without arguments when no record appeared in time, so the next check is
            // the one that notices a tool that did not start.
            const auto got = test::waitForRecord(record);
            EXPECT_FALSE(got.args.empty()) << "the tool did not start";
            EXPECT_TRUE(toolkit.boxes.empty());
#ifdef _WIN32
            EXPECT_EQ(got.facts.at("show"), "1") << "a normal window with the focus";
#endif
        } else {
            // An assertion that stops the test, since the lines below read the first box.
            ASSERT_EQ(toolkit.boxes.size(), 1u);
            EXPECT_EQ(toolkit.boxes[0].text, AboutWindow::kUnavailable);
            EXPECT_EQ(toolkit.boxes[0].title, "") << "the application's title";
            EXPECT_EQ(toolkit.boxes[0].style, MessageStyle::OkOnly);
        }
    }
}

// The machine settings themselves: text as it is, a number in hexadecimal, another type as
// empty text, names without regard to case.
TEST_F(AboutTest, MachineValuesReadAsTextNumbersInHexadecimal) {
    machine.set({textValue(kMsinfo, "Text", "C:\\Tools\\info.exe"),
                 MachineValue{kMsinfo, "Number", kDword, {0x2a, 0x01, 0, 0}},
                 MachineValue{kMsinfo, "Binary", 3, {1, 2, 3}},
                 textValue(kMsinfo, "Large", std::string(2000, 'x'))});
    // Empty text and no value are different answers: a value of another type gives the first, a
    // missing or too large one the second. The number's bytes make 0x12a, shown in capitals
    // without leading zeros. The large text takes 2001 bytes with its ending zero.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"text", "C:\\Tools\\info.exe"},  // names ignore case
        {"Number", "12A"},
        {"Binary", ""},
        {"Large", std::nullopt},  // more than 1 KiB is not read, as the classic readers do
        {"Missing", std::nullopt},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(machine.settings().valueText(kMsinfo, name), value) << name;
    }
    // "Text" does exist under the other key, so this also shows that a value is looked up in the
    // key asked for.
    EXPECT_EQ(machine.settings().valueText("SOFTWARE\\Nowhere", "Text"), std::nullopt);
}

}  // namespace
}  // namespace orvanto
