// SPDX-License-Identifier: MIT
// The Windows program starter against real processes under the real loader.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/win32/winstarter.h"
#include "support/record.h"

namespace orvanto::win32 {
namespace {

using platform::ShowState;

using test::waitForRecord;

class Starter : public testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("orvanto-starter-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(folder / "with blanks");
        program = folder / "with blanks" / "record args.exe";
        std::filesystem::copy_file(ORVANTO_RECORDARGS_WIN, program,
                                   std::filesystem::copy_options::overwrite_existing);
        record = folder / "record";
        SetEnvironmentVariableW(L"ORVANTO_RECORD", record.wstring().c_str());
    }
    void TearDown() override {
        std::error_code ignored;
        for (int i = 0; i < 50 && std::filesystem::remove_all(folder, ignored) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    WinStarter starter;
    std::filesystem::path folder;
    std::filesystem::path program;
    std::filesystem::path record;
};

// Whether the window really shows minimized needs a display: the end-to-end test checks it.
TEST_F(Starter, StartsCommandLinesByWindowsRulesInTheShowStateAsked) {
    struct Case {
        std::string line;
        ShowState show;
        std::vector<std::string> args;
    };
    const std::string path = program.string();
    const Case cases[] = {
        {path, ShowState::MinimizedFocus, {}},
        {"\"" + path + "\" one \"two three\" ; & |",
         ShowState::MinimizedFocus,
         {"one", "two three", ";", "&", "|"}},
        {"\"" + path + "\" normal", ShowState::NormalFocus, {"normal"}},
        {"\"" + path + "\" $(touch x) `id` \"unbalanced",
         ShowState::MinimizedFocus,
         {"$(touch", "x)", "`id`", "unbalanced"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(record);
        starter.start(c.line, c.show);
        const auto got = waitForRecord(record);
        ASSERT_FALSE(got.args.empty()) << c.line;
        EXPECT_EQ(std::vector<std::string>(got.args.begin() + 1, got.args.end()), c.args);
        EXPECT_EQ(got.facts.at("show"), std::to_string(static_cast<int>(c.show))) << c.line;
    }
}

TEST_F(Starter, ACommandLineForAPathWithBlanksStartsThatFileAndNoOther) {
    // Unquoted, Windows would try "<folder>\with.exe" first.
    const auto decoy = folder / "with.exe";
    std::filesystem::copy_file(ORVANTO_RECORDARGS_WIN, decoy,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string line = starter.commandLineFor(program.string());
    EXPECT_EQ(line, "\"" + program.string() + "\"");
    starter.start(line, ShowState::MinimizedFocus);
    const auto got = waitForRecord(record);
    ASSERT_FALSE(got.args.empty());
    EXPECT_NE(got.args[0].find("record args.exe"), std::string::npos) << got.args[0];
    EXPECT_EQ(starter.commandLineFor("C:\\Tools\\app.exe"), "C:\\Tools\\app.exe");
}

TEST_F(Starter, RefusesWhatIsNoProgram) {
    const auto document = folder / "notes.txt";
    std::ofstream(document) << "not a program";
    const std::string cases[] = {"", "   ", document.string(), (folder / "missing.exe").string(),
                                 folder.string()};
    for (const auto& line : cases) {
        EXPECT_THROW(starter.start(line, ShowState::MinimizedFocus), platform::StartError) << line;
    }
}

}  // namespace
}  // namespace orvanto::win32
