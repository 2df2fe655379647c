// SPDX-License-Identifier: MIT
// The Windows program starter against real processes under the real loader.
#include <gtest/gtest.h>
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "support/record.h"
#include "win32/winstarter.h"

namespace orvanto::win32 {
namespace {

using platform::ShowState;

using test::waitForRecord;

// Starts copies of a recording program through WinStarter and compares what each started process
// noted about itself, such as its arguments, show state and module path, with what the command
// line should mean. The fixture puts one copy under a path with blanks and names the record file
// in an environment variable set before the first start. A test hands a line to start, then
// waitForRecord reads the record back. Loops over several lines remove the record before each
// start, so a result cannot come from an earlier case.
class Starter : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart; tests within one
        // process share this path.
        folder = std::filesystem::temp_directory_path() /
                 ("orvanto-starter-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(folder / "with blanks");
        program = folder / "with blanks" / "record args.exe";
        // An executable left by an earlier process with the same id is replaced instead of making
        // copy_file throw.
        std::filesystem::copy_file(ORVANTO_RECORDARGS_WIN, program,
                                   std::filesystem::copy_options::overwrite_existing);
        record = folder / "record";
        SetEnvironmentVariableW(L"ORVANTO_RECORD", record.wstring().c_str());
    }
    void TearDown() override {
        // Taking the error code keeps remove_all from throwing out of TearDown.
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
    // The expected arguments leave out the program itself. The first line is an unquoted path with
    // blanks and must still give no arguments. In the last, shell syntax stays plain text, split
    // at its blanks into "$(touch" and "x)", and the unclosed quote runs to the end of the line.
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
        // With an empty list begin() + 1 below would be invalid, so the test has to stop here.
        ASSERT_FALSE(got.args.empty()) << c.line;
        EXPECT_EQ(std::vector<std::string>(got.args.begin() + 1, got.args.end()), c.args);
        // SW_SHOWMINIMIZED, SW_SHOWNORMAL: what the started program's first ShowWindow takes.
        EXPECT_EQ(got.facts.at("show"), c.show == ShowState::MinimizedFocus ? "2" : "1") << c.line;
    }
}

// The line made by commandLineFor goes straight into start, so quoting and starting are tested
// together. Quotes are added only where the path has blanks, as the last check shows.
TEST_F(Starter, ACommandLineForAPathWithBlanksStartsThatFileAndNoOther) {
    // Unquoted, Windows would try "<folder>\with.exe" first.
    const auto decoy = folder / "with.exe";
    // The decoy is the same recording program and would leave a record too. Had the line been
    // split at the blank, args[0] would end before "record args.exe", which the check on it would
    // show.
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

// Makes a shell shortcut as Explorer does, through IShellLinkW and IPersistFile.
bool makeShortcut(const std::filesystem::path& at, const std::filesystem::path& target,
                  const std::wstring& arguments) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    // Stays false unless Save succeeds, so a failure to create the link or to get IPersistFile is
    // reported the same way.
    bool made = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(target.wstring().c_str());
        link->SetArguments(arguments.c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            made = SUCCEEDED(file->Save(at.wstring().c_str(), TRUE));
            file->Release();
        }
        // Both interfaces are released before CoUninitialize, which may unload the library that
        // implements them.
        link->Release();
    }
    CoUninitialize();
    return made;
}

// programFor takes the name from the shortcut's file name without its extension, and builds the
// line from the quoted target followed by the stored arguments, whose own quotes are kept.
TEST_F(Starter, AChosenShortcutStartsItsTargetWithItsArguments) {
    const auto shortcut = folder / "Record Tool.lnk";
    ASSERT_TRUE(makeShortcut(shortcut, program, L"--mode \"two words\" /x"));
    const auto chosen = starter.programFor(shortcut.string());
    EXPECT_EQ(chosen.name, "Record Tool");
    EXPECT_EQ(chosen.commandLine, "\"" + program.string() + "\" --mode \"two words\" /x");
    starter.start(chosen.commandLine, ShowState::MinimizedFocus);
    const auto got = waitForRecord(record);
    // Four is the program and its three arguments; "two words" counts as one because its quotes
    // survived the way through the shortcut.
    ASSERT_EQ(got.args.size(), 4u);
    EXPECT_EQ(got.args[1], "--mode");
    EXPECT_EQ(got.args[2], "two words");
    EXPECT_EQ(got.args[3], "/x");

    const auto plain = starter.programFor(program.string());
    EXPECT_EQ(plain.commandLine, "\"" + program.string() + "\"");
    EXPECT_EQ(plain.name, "");
    const auto notAShortcut = folder / "fake.lnk";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // programFor reads it. The .lnk extension alone is not enough: unreadable content throws.
    std::ofstream(notAShortcut) << "not a shortcut";
    EXPECT_THROW(starter.programFor(notAShortcut.string()), platform::StartError);
}

// Blanks alone, an existing file that is no program, a missing program and a folder all have to
// end in StartError, so a caller needs to handle only one kind of failure.
TEST_F(Starter, RefusesWhatIsNoProgram) {
    const auto document = folder / "notes.txt";
    std::ofstream(document) << "not a program";
    const std::string cases[] = {"", "   ", document.string(), (folder / "missing.exe").string(),
                                 folder.string()};
    for (const auto& line : cases) {
        EXPECT_THROW(starter.start(line, ShowState::MinimizedFocus), platform::StartError) << line;
    }
}

// A line that names an existing file as a whole starts that file, even unquoted with blanks and a
// decoy where Windows' rules would look first; %VARIABLES% are expanded, as a REG_EXPAND_SZ value
// means them.
TEST_F(Starter, ALineNamingAFileAsAWholeStartsThatFile) {
    const auto app = folder / "Program Files" / "Test App" / "app.exe";
    std::filesystem::create_directories(app.parent_path());
    // Without overwrite_existing copy_file throws if the target exists, so this test needs a
    // folder without an earlier copy.
    std::filesystem::copy_file(ORVANTO_RECORDARGS_WIN, app);
    std::filesystem::copy_file(ORVANTO_RECORDARGS_WIN, folder / "Program.exe");
    SetEnvironmentVariableW(L"ORVANTO_TEST_FOLDER", folder.wstring().c_str());
    struct Case {
        std::string line;
        std::filesystem::path started;
        std::vector<std::string> args;
    };
    // A line taken as a whole gives the full path as args[0], not split at its blanks. The last
    // line names the existing directory "Program Files", not a file, so Windows' rules apply:
    // "Program" finds Program.exe, and "Files" becomes an argument.
    const Case cases[] = {
        {app.string(), app, {app.string()}},
        {"%ORVANTO_TEST_FOLDER%\\Program Files\\Test App\\app.exe", app, {app.string()}},
        {"\"%ORVANTO_TEST_FOLDER%\\Program Files\\Test App\\app.exe\" x", app, {app.string(), "x"}},
        {(folder / "Program").string() + " Files",
         folder / "Program.exe",
         {(folder / "Program").string(), "Files"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(record);
        starter.start(c.line, ShowState::MinimizedFocus);
        const auto got = waitForRecord(record);
        ASSERT_FALSE(got.args.empty()) << c.line;
        // Compares the files themselves, since the module path may be spelled differently, for
        // example with short names. The arguments alone could not tell which executable ran.
        EXPECT_TRUE(std::filesystem::equivalent(got.facts.at("module"), c.started))
            << c.line << " started " << got.facts.at("module");
        EXPECT_EQ(got.args, c.args) << c.line;
    }
}

// Only an absolute line is taken as a whole: "rec args.exe" in the working folder is not
// started for the line "rec args.exe", which by Windows' rules is "rec" with an argument.
TEST_F(Starter, ARelativeLineIsNeverTakenAsAWholeFromTheWorkingFolder) {
    std::filesystem::copy_file(ORVANTO_RECORDARGS_WIN, folder / "rec args.exe");
    std::filesystem::create_directories(folder / "bin");
    const auto rec = folder / "bin" / "rec.exe";
    std::filesystem::copy_file(ORVANTO_RECORDARGS_WIN, rec);
    // 32768 characters hold the longest value an environment variable can have, with its NUL.
    wchar_t savedPath[32768] = {};
    GetEnvironmentVariableW(L"PATH", savedPath, 32768);
    // The folder of rec.exe goes ahead of the other PATH entries, so a program of the same name in
    // one of those is not found first.
    SetEnvironmentVariableW(L"PATH", (rec.parent_path().wstring() + L";" + savedPath).c_str());
    wchar_t savedFolder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, savedFolder);
    SetCurrentDirectoryW(folder.wstring().c_str());
    starter.start("rec args.exe", ShowState::MinimizedFocus);
    // The working folder and PATH belong to the whole process, so they are put back before any
    // check can leave the test. Windows also refuses to remove a folder that is a process's
    // working folder.
    SetCurrentDirectoryW(savedFolder);
    SetEnvironmentVariableW(L"PATH", savedPath);
    const auto got = waitForRecord(record);
    ASSERT_FALSE(got.args.empty());
    EXPECT_TRUE(std::filesystem::equivalent(got.facts.at("module"), rec))
        << "started " << got.facts.at("module");
    EXPECT_EQ(got.args, (std::vector<std::string>{"rec", "args.exe"}));
}

}  // namespace
}  // namespace orvanto::win32
