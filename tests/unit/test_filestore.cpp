// SPDX-License-Identifier: MIT
// The Linux settings store, on real files in a temporary folder.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <thread>

#include "posix/filestore.h"
#include "posix/icutext.h"
#include "savedsets.h"
#include "settings/settingswindow.h"
#include "store/entrystore.h"
#include "support/fakeplatform.h"
#include "support/saves.h"
#include "support/scopedenv.h"
#include "support/storescenarios.h"
#include "support/tempfolder.h"
#include "tray/traywindow.h"

extern char** environ;

namespace orvanto {
namespace {

using posix::FileSettingsStore;
using posix::IniDocument;

posix::IcuText text;

// The files kept aside in `folder` because they could not be read.
std::vector<std::filesystem::path> keptAside(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("settings.ini.unreadable-")) {
            aside.push_back(entry.path());
        }
    }
    return aside;
}

// What the program says at start about what the store could not read.
std::string reportOf(const FileSettingsStore& store) {
    return readReport(store.readProblems(), 0);
}

class FileStore : public testing::Test {
protected:
    std::filesystem::path file() const { return folder / "config" / "orvanto" / "settings.ini"; }
    test::TempFolder folder;
};

TEST_F(FileStore, MissingFileSectionOrKeyReadsAsTheDefault) {
    FileSettingsStore store(file(), text);
    EXPECT_EQ(store.get("Orvanto", "settings", "list", "none"), "none");
    ASSERT_TRUE(test::saveValues(store, {{"list", "a"}}).saved());
    FileSettingsStore again(file(), text);
    EXPECT_EQ(again.get("Orvanto", "settings", "list", "none"), "a");
    EXPECT_EQ(again.get("Orvanto", "settings", "other", "none"), "none");
    EXPECT_EQ(again.get("Orvanto", "elsewhere", "list", "none"), "none");
    EXPECT_EQ(again.get("Another", "settings", "list", "none"), "none");
}

TEST_F(FileStore, LookupIgnoresCaseAsNamesDo) {
    FileSettingsStore store(file(), text);
    ASSERT_TRUE(test::saveValues(store, {{"Éclair", "/bin/e"}, {"list", "Éclair"}}).saved());
    FileSettingsStore again(file(), text);
    EXPECT_EQ(again.get("ORVANTO", "Settings", "éCLAIR", ""), "/bin/e");
    EXPECT_EQ(again.get("orvanto", "SETTINGS", "LIST", ""), "Éclair");
    ASSERT_TRUE(test::saveValues(again, {{"ÉCLAIR", "/bin/f"}}).saved());
    const auto content = test::readFile(file());
    EXPECT_EQ(content.find("/bin/e"), std::string::npos);
    EXPECT_NE(content.find("/bin/f"), std::string::npos);
}

TEST_F(FileStore, AnyNameAndPathRoundTripsExactly) {
    const std::vector<std::string> texts = {
        "  leading and trailing  ",
        "a=b=c",
        "[section]",
        "]",
        ";semicolon",
        "#hash",
        "\"double\" 'single'",
        "back\\slash\\",
        "tab\there\t",
        "line\nbreak\r\n",
        "é ü 日本 🚀",
        "\x01\x7f control",
        " ",
        "=",
        "\\x41 not an escape",
        "slash/in/name",
        std::string(10000, 'n'),
    };
    FileSettingsStore store(file(), text);
    test::Values values;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        values.emplace_back(texts[i], texts[texts.size() - 1 - i]);
    }
    ASSERT_TRUE(test::saveValues(store, values).saved());
    FileSettingsStore again(file(), text);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(again.get("Orvanto", "settings", texts[i], "<missing>"),
                  texts[texts.size() - 1 - i])
            << "key #" << i;
    }
}

TEST_F(FileStore, FileAndFolderAreCreatedPrivate) {
    FileSettingsStore store(file(), text);
    ASSERT_TRUE(test::saveValues(store, {{"list", ""}}).saved());
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file().parent_path().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(FileStore, SectionsAndKeysItDoesNotKnowAreKept) {
    std::filesystem::create_directories(file().parent_path());
    test::writeFile(file(),
                    "# hand-written\n"
                    "[Other/window]\nwidth = 640\n\n"
                    "[Orvanto/settings]\nlist=a\na=/bin/a\nfuture=kept\n"
                    "[Orvanto/more]\nx=1\n");
    FileSettingsStore store(file(), text);
    EXPECT_EQ(store.get("Other", "window", "width", ""), "640");
    ASSERT_TRUE(test::saveValues(store, {{"list", "b"}, {"b", "/bin/b"}}).saved());
    FileSettingsStore again(file(), text);
    EXPECT_EQ(again.get("Other", "window", "width", ""), "640");
    EXPECT_EQ(again.get("Orvanto", "settings", "future", ""), "kept");
    EXPECT_EQ(again.get("Orvanto", "settings", "a", ""), "/bin/a");
    EXPECT_EQ(again.get("Orvanto", "more", "x", ""), "1");
    EXPECT_EQ(again.get("Orvanto", "settings", "b", ""), "/bin/b");
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".unreadable"));
}

// A save rewrites only the lines of the values it changes and adds its new keys after the last
// key of their section: the rest of the file stays byte for byte and in place, whatever another
// program or the user wrote there.
TEST_F(FileStore, EveryLineASaveDoesNotChangeStaysByteForByte) {
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::pair<std::string, std::string>> sets;
        std::string after;
        bool keptAside = false;
    };
    const Case cases[] = {
        {"comments, blanks, spacing and others' sections; one added, one changed, one deleted",
         "; my notes about the menu\n"
         "# a second comment\n"
         "\n"
         "[Other]\n"
         "keep=me\n"
         "\n"
         "[Tool/window]\n"
         "  width =  640  \n"
         "[Orvanto/settings]\n"
         "list = a,b\n"
         "; a is my editor\n"
         "a   =   /bin/a\n"
         "b=/bin/b\n"
         "future=theirs\n"
         "\n"
         "[Later]\n"
         "x=1\n",
         {{"a", "/usr/bin/a"}, {"c", "/bin/c"}, {"list", "a,c"}},
         "; my notes about the menu\n"
         "# a second comment\n"
         "\n"
         "[Other]\n"
         "keep=me\n"
         "\n"
         "[Tool/window]\n"
         "  width =  640  \n"
         "[Orvanto/settings]\n"
         "list = a,c\n"
         "; a is my editor\n"
         "a   =   /usr/bin/a\n"
         "b=/bin/b\n"
         "future=theirs\n"
         "c=/bin/c\n"
         "\n"
         "[Later]\n"
         "x=1\n"},
        {"only another program's section without a slash",
         "[Other]\nkeep=me\n",
         {{"a", "/bin/a"}, {"list", "a"}},
         "[Other]\nkeep=me\n\n[Orvanto/settings]\na=/bin/a\nlist=a\n"},
        {"lines ending in CR LF, the last without a line end",
         "; notes\r\n[Orvanto/settings]\r\nlist=a\r\na=/bin/a",
         {{"b", "/bin/b"}, {"list", "a,b"}},
         "; notes\r\n[Orvanto/settings]\r\nlist=a,b\r\na=/bin/a\r\nb=/bin/b\r\n"},
        {"a section given twice, names in other cases",
         "[orvanto/Settings]\nLIST=a\n[Other/x]\ny=1\n[Orvanto/settings]\nA=/bin/a\n",
         {{"a", "/usr/bin/a"}, {"b", "/bin/b"}, {"list", "a,b"}},
         "[orvanto/Settings]\nLIST=a,b\n[Other/x]\ny=1\n[Orvanto/settings]\nA=/usr/bin/a\n"
         "b=/bin/b\n"},
        {"values that need escapes, next to a hand-written backslash",
         "[Orvanto/settings]\nlist=t\nt=xterm -T My\\ Term\n",
         {{"t", " tab\there "}, {"list", "t,u"}, {"u", "C:\\u"}},
         "[Orvanto/settings]\nlist=t,u\nt=\\x20tab\\there\\x20\nu=C:\\\\u\n"},
        {"no file yet",
         "",
         {{"a", "/bin/a"}, {"list", "a"}},
         "# Orvanto settings. Names and values escape \\ and control characters;\n"
         "# names also escape = [ ] ; # and / as \\xHH.\n"
         "\n"
         "[Orvanto/settings]\n"
         "a=/bin/a\n"
         "list=a\n"},
        {"a line that is no INI at all: kept aside whole, the rest kept in the new file",
         "; notes\n[Orvanto/settings]\nlist=a\nthis line is garbage\na=/bin/a\n",
         {{"list", ""}},
         "; notes\n[Orvanto/settings]\nlist=\na=/bin/a\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const auto path = dir / "settings.ini";
        if (!c.before.empty()) test::writeFile(path, c.before);
        testing::internal::CaptureStderr();
        FileSettingsStore store(path, text);
        EXPECT_EQ(reportOf(store).empty(), !c.keptAside) << reportOf(store);
        ASSERT_TRUE(test::saveValues(store, c.sets).saved());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(test::readFile(path), c.after);
        EXPECT_EQ(keptAside(dir.path()).size(), c.keptAside ? 1u : 0u);
        FileSettingsStore back(path, text);
        EXPECT_EQ(reportOf(back), "");
        for (const auto& [key, value] : c.sets) {
            EXPECT_EQ(back.get("Orvanto", "settings", key, "<missing>"), value) << key;
        }
    }
}

// Two values of 16 bytes that std::hash takes for one: the hash of the standard library (64-bit
// MurmurHash2) mixes each 8 bytes by steps that can be undone, so a second block can be chosen that
// brings both to the same state.
std::pair<std::string, std::string> valuesHashedAlike() {
    constexpr std::uint64_t mul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
    constexpr std::uint64_t seed = 0xc70f6907;
    std::uint64_t inverse = mul;  // Newton's iteration for the inverse of an odd number mod 2^64
    for (int i = 0; i < 6; ++i) inverse *= 2 - mul * inverse;
    auto shiftMix = [](std::uint64_t v) { return v ^ (v >> 47); };
    auto mix = [&](std::uint64_t block) { return shiftMix(block * mul) * mul; };
    auto unmix = [&](std::uint64_t mixed) { return shiftMix(mixed * inverse) * inverse; };
    auto load = [](std::string_view bytes) {
        std::uint64_t block = 0;
        std::memcpy(&block, bytes.data(), sizeof block);
        return block;
    };
    const std::string first = "/usr/bin/editor1", other = "/opt/bin";
    const std::uint64_t start = seed ^ (16 * mul);
    const std::uint64_t afterFirst = (start ^ mix(load(first))) * mul;
    const std::uint64_t afterOther = (start ^ mix(load(other))) * mul;
    const std::uint64_t tail = unmix(afterFirst ^ afterOther ^ mix(load(first.substr(8))));
    std::string second = other;
    second.append(reinterpret_cast<const char*>(&tail), sizeof tail);
    return {first, second};
}

// Whether a value is new is decided on the value: one that hashes like the value read is written
// too, also after the store freed what it read.
TEST_F(FileStore, AValueThatHashesLikeTheOneReadIsStillSaved) {
    const auto [read, other] = valuesHashedAlike();
    ASSERT_NE(read, other);
    if (std::hash<std::string>{}(read) != std::hash<std::string>{}(other)) {
        GTEST_SKIP() << "this standard library hashes otherwise";
    }
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "after a release" : "as read");
        test::TempFolder dir;
        const auto path = dir / "settings.ini";
        {
            FileSettingsStore writer(path, text);
            ASSERT_TRUE(test::saveValues(writer, {{"e", read}}).saved());
        }
        FileSettingsStore store(path, text);
        EXPECT_EQ(store.get("Orvanto", "settings", "e", ""), read);
        if (released) store.release();
        ASSERT_TRUE(test::saveValues(store, {{"e", other}}).saved());
        EXPECT_EQ(FileSettingsStore(path, text).get("Orvanto", "settings", "e", ""), other);
    }
}

TEST_F(FileStore, AFileThatCannotBeParsedIsKeptAsideBeforeANewOneIsWritten) {
    std::filesystem::create_directories(file().parent_path());
    const std::string original = "[Orvanto/settings]\nlist=a\na=/bin/a\nthis line is garbage\n";
    test::writeFile(file(), original);
    FileSettingsStore store(file(), text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.get("Orvanto", "settings", "a", ""), "/bin/a") << "readable lines still count";
    ASSERT_TRUE(test::saveValues(store, {{"list", ""}}).saved());
    const auto said = testing::internal::GetCapturedStderr();
    EXPECT_NE(reportOf(store).find("line 4"), std::string::npos) << reportOf(store);
    EXPECT_NE(said.find("kept the unreadable settings file"), std::string::npos) << said;

    const auto aside = keptAside(file().parent_path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside.front()), original);
    EXPECT_EQ(FileSettingsStore(file(), text).get("Orvanto", "settings", "list", "x"), "");
}

// Files it cannot read whole: it starts with what it could read, says what it skipped, and the
// next save keeps the file aside, byte for byte, instead of overwriting it.
TEST_F(FileStore, WhatCannotBeReadIsSkippedSaidAndNeverOverwritten) {
    struct Case {
        const char* what;
        std::string content;
        const char* said;
        bool keepsGoodLine;
    };
    const std::string good = "[Orvanto/settings]\nlist=a\na=/bin/a\n";
    const Case cases[] = {
        {"invalid UTF-8", good + "b=\xC3\x28\xFF\n", "not UTF-8", true},
        {"a NUL byte", good + std::string("b=x\0y\n", 6), "NUL byte", true},
        {"a 100 MB file", good + std::string(100 << 20, '#'), "larger than 16 MiB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const auto path = dir / "settings.ini";
        test::writeFile(path, c.content);
        FileSettingsStore store(path, text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(store.get("Orvanto", "settings", "a", "none"),
                  c.keepsGoodLine ? "/bin/a" : "none");
        testing::internal::GetCapturedStderr();
        const auto said = reportOf(store);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(test::saveValues(store, {{"list", ""}}).saved());
        testing::internal::GetCapturedStderr();
        const auto aside = keptAside(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(test::readFile(aside.front()) == c.content) << "kept aside whole";
    }
}

// A full disk, as the kernel reports a file grown past its limit: the save fails, says so, and
// the old file stays as it was, also when it is one that would have been kept aside.
TEST_F(FileStore, ASaveThatCannotBeWrittenFailsAndLeavesTheOldFile) {
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        {"a readable file", "[Orvanto/settings]\nlist=old\n"},
        {"a file with an unreadable line", "[Orvanto/settings]\nlist=a\na=/bin/a\ngarbage\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const auto path = dir / "settings.ini";
        test::writeFile(path, c.content);
        testing::internal::CaptureStderr();
        FileSettingsStore store(path, text);
        const auto save = [&] {
            return test::saveValues(store, {{"list", std::string(64 * 1024, 'n')}});
        };
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const auto result = save();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, handler);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.status, FileSettingsStore::SaveResult::Status::Failed);
        EXPECT_NE(result.reason.find(path.string()), std::string::npos) << result.reason;
        EXPECT_EQ(test::readFile(path), c.content);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            EXPECT_TRUE(entry.path() == path || entry.path() == dir / ".settings.ini.lock")
                << "no temporary or set-aside file is left behind: " << entry.path();
        }
        // The same save succeeds once the disk has room, keeping the original aside.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(save().saved());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(keptAside(dir.path()).size(), c.content.ends_with("garbage\n") ? 1u : 0u);
    }
}

TEST_F(FileStore, ReleaseForgetsWhatWasReadAndReadsTheFileAnew) {
    FileSettingsStore store(file(), text);
    ASSERT_TRUE(test::saveValues(store, {{"list", "waiting"}}).saved());
    store.release();
    EXPECT_EQ(reportOf(store), "") << "nothing was left out, and nothing is read for it";
    {
        FileSettingsStore other(file(), text);  // written meanwhile by another instance
        ASSERT_TRUE(test::saveValues(other, {{"Other", "/usr/bin/other"}}).saved());
    }
    EXPECT_EQ(store.get("Orvanto", "settings", "list", ""), "waiting");
    EXPECT_EQ(store.get("Orvanto", "settings", "other", ""), "/usr/bin/other");
    ASSERT_TRUE(test::saveValues(store, {{"list", "again"}}).saved());
    FileSettingsStore back(file(), text);
    EXPECT_EQ(back.get("Orvanto", "settings", "Other", ""), "/usr/bin/other");
    EXPECT_EQ(back.get("Orvanto", "settings", "list", ""), "again");
}

TEST_F(FileStore, ValuesThatCouldNotBeReadBackAreNotSaved) {
    FileSettingsStore store(file(), text);
    ASSERT_TRUE(test::saveValues(store, {{"list", "a"}}).saved());
    const auto before = test::readFile(file());
    const auto result = test::saveValues(store, {{"a", std::string(17 << 20, 'x')}});
    EXPECT_FALSE(result.saved());
    EXPECT_NE(result.reason.find("16 MiB"), std::string::npos) << result.reason;
    EXPECT_TRUE(test::readFile(file()) == before) << "the old file stays";

    // A long value that fits the file is one line the next read takes back whole.
    const std::string longValue(600 * 1024, 'x');
    ASSERT_TRUE(test::saveValues(store, {{"a", longValue}}).saved());
    EXPECT_TRUE(FileSettingsStore(file(), text).get("Orvanto", "settings", "a", "") == longValue);
}

TEST_F(FileStore, AnyBytesRoundTripAndTheFileStaysUtf8) {
    const std::string bytes = "bad \xFF\xC3( good \xC3\xA9 \xF0\x9F\x9A\x80 end\x80";
    {
        FileSettingsStore store(file(), text);
        ASSERT_TRUE(test::saveValues(store, {{bytes, bytes}}).saved());
    }
    testing::internal::CaptureStderr();
    FileSettingsStore again(file(), text);
    EXPECT_EQ(again.get("Orvanto", "settings", bytes, ""), bytes);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    EXPECT_NE(test::readFile(file()).find("\xC3\xA9"), std::string::npos)
        << "é is written as it is";
}

TEST(FileStorePath, FollowsXdgConfigHomeThenHome) {
    const test::ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(FileSettingsStore::defaultPath(), "/somewhere/config/orvanto/settings.ini");
    config.set("relative/is/ignored");
    const test::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(FileSettingsStore::defaultPath(), "/home/someone/.config/orvanto/settings.ini");
}

// A store of 100,000 entries keeps its list on one line of about 2 MB: it is read whole, and saved
// again with one entry more. A line as long as the file may be is still one the file can hold.
TEST_F(FileStore, AListOfAHundredThousandEntriesIsReadAndSaved) {
    constexpr int kEntries = 100000;
    std::string content = "[Orvanto/settings]\nlist=";
    for (int i = 0; i < kEntries; ++i)
        content += (i ? ",Program number " : "Program number ") + std::to_string(i);
    content += '\n';
    ASSERT_GT(content.size(), 1u << 20);
    for (int i = 0; i < kEntries; ++i) {
        content +=
            "Program number " + std::to_string(i) + "=/usr/bin/program-" + std::to_string(i) + "\n";
    }
    std::filesystem::create_directories(file().parent_path());
    test::writeFile(file(), content);
    FileSettingsStore store(file(), text);
    EntryTable table(text);
    std::size_t count = 0;
    readEntries(store, table, [&](const std::string&, std::size_t) { ++count; });
    EXPECT_EQ(count, static_cast<std::size_t>(kEntries));
    EXPECT_EQ(reportOf(store), "");
    EXPECT_EQ(table.pathOf("program NUMBER 99999"), "/usr/bin/program-99999");

    table.add("One more", "/usr/bin/one-more");
    ASSERT_TRUE(test::saveTable(store, table, text).saved());
    EXPECT_TRUE(keptAside(file().parent_path()).empty()) << "the file was readable: none set aside";
    FileSettingsStore again(file(), text);
    EntryTable back(text);
    count = 0;
    readEntries(again, back, [&](const std::string&, std::size_t) { ++count; });
    EXPECT_EQ(count, static_cast<std::size_t>(kEntries + 1));
    EXPECT_EQ(back.pathOf("One more"), "/usr/bin/one-more");

    IniDocument document(text);
    const auto problems =
        document.parse("a=" + std::string(IniDocument::kLongestLine + 1, 'x') + "\n");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems.front().reason.find("longer than 16 MiB"), std::string::npos);
}

TEST_F(FileStore, EntriesWrittenAndReadBackThroughTheFile) {
    EntryTable table(text);
    table.add(" B ", "/usr/bin/b \"with args\"");
    table.add("a", "");
    {
        FileSettingsStore store(file(), text);
        ASSERT_TRUE(test::saveTable(store, table, text).saved());
    }
    FileSettingsStore store(file(), text);
    EntryTable back(text);
    std::vector<std::string> names;
    readEntries(store, back, [&](const std::string& name, std::size_t) { names.push_back(name); });
    EXPECT_EQ(names, (std::vector<std::string>{"a", " B "})) << "in the order the rows sort";
    EXPECT_EQ(back.pathOf(" b "), "/usr/bin/b \"with args\"");
    EXPECT_EQ(back.pathOf("A"), "");
}

// Two programs saving the same file at once: every read finds it whole, one of the two sets.
TEST_F(FileStore, TwoInstancesSavingAtOnceNeverLeaveATornFile) {
    const std::string saver = ORVANTO_STORESAVER;
    std::string fileArg = file().string();
    char* argv[] = {const_cast<char*>(saver.c_str()), fileArg.data(), nullptr};
    pid_t first = 0;
    pid_t second = 0;
    ASSERT_EQ(::posix_spawn(&first, saver.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(::posix_spawn(&second, saver.c_str(), nullptr, nullptr, argv, environ), 0);
    int reads = 0;
    for (int i = 0; i < 300; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (!std::filesystem::exists(file())) continue;
        testing::internal::CaptureStderr();
        FileSettingsStore store(file(), text);
        EntryTable table(text);
        std::vector<std::string> names;
        readEntries(store, table, [&](const std::string& n, std::size_t) { names.push_back(n); });
        const auto said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(said.empty()) << said;
        ASSERT_FALSE(names.empty());
        ASSERT_EQ(names.size(), test::savedSet(0).size());
        ++reads;
    }
    ::kill(first, SIGKILL);
    ::kill(second, SIGKILL);
    ::waitpid(first, nullptr, 0);
    ::waitpid(second, nullptr, 0);
    EXPECT_GT(reads, 100);
    std::printf("two instances saving at once: %d reads, every one whole\n", reads);

    // The last writer wins.
    EntryTable last(text);
    last.add("Last", "/bin/last");
    FileSettingsStore store(file(), text);
    ASSERT_TRUE(test::saveTable(store, last, text).saved());
    EXPECT_EQ(FileSettingsStore(file(), text).get("Orvanto", "settings", "list", ""), "Last");
}

// A saver started with --report, its reports read through a pipe.
class ReportingSaver {
public:
    explicit ReportingSaver(const std::filesystem::path& file) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        reports_ = ends[0];
        const std::string saver = ORVANTO_STORESAVER;
        std::string fileArg = file.string();
        std::string reportArg = "--report";
        char* argv[] = {const_cast<char*>(saver.c_str()), fileArg.data(), reportArg.data(),
                        nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        if (::posix_spawn(&pid_, saver.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = 0;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
    }
    ~ReportingSaver() {
        kill();
        if (reports_ >= 0) ::close(reports_);
    }
    ReportingSaver(const ReportingSaver&) = delete;
    ReportingSaver& operator=(const ReportingSaver&) = delete;

    bool started() const { return pid_ > 0; }
    // Stops it where it is, as `kill -STOP` does; kill() still ends it.
    void stop() { ::kill(pid_, SIGSTOP); }

    // Waits up to 20 s for the next save to be committed and returns its number, or -1.
    int nextSave() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pending_.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                giveUp - std::chrono::steady_clock::now());
            pollfd ready{reports_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
                !readSome()) {
                return -1;
            }
        }
        return takeLine();
    }

    // Kills the saver and returns the number of the last save it reported, or `known` when it
    // reported none since.
    int kill(int known = -1) {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
            while (readSome()) {
            }
        }
        while (pending_.find('\n') != std::string::npos) known = takeLine();
        return known;
    }

private:
    bool readSome() {
        char buffer[256];
        const ssize_t got = ::read(reports_, buffer, sizeof buffer);
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    int takeLine() {
        const auto end = pending_.find('\n');
        const int save = std::atoi(pending_.substr(0, end).c_str());
        pending_.erase(0, end + 1);
        return save;
    }

    pid_t pid_ = 0;
    int reports_ = -1;
    std::string pending_;
};

// A process that saves in a loop is killed at a random moment of a save; each time the file on
// disk must be whole: the set of the save before, or the set of the save it was killed in, when
// the kill came after that save's rename. The save is measured in each run, as the time between
// the two saves before it, and the kill falls at a uniform moment of it; both outcomes must come
// up, or the kills missed the saves.
TEST_F(FileStore, AKillAtAnyMomentLeavesTheOldFileOrTheNewOne) {
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> moment(0.0, 1.0);
    // The suite's short form; scripts/reliability sets ORVANTO_KILLS=1000.
    const char* wanted = std::getenv("ORVANTO_KILLS");
    const int kills = wanted != nullptr ? std::atoi(wanted) : 150;
    int keptOld = 0;  // killed in save 2 before its rename: save 1's set
    int tookNew = 0;  // killed after save 2's rename: its set
    int later = 0;
    std::chrono::nanoseconds measured{0};
    for (int i = 0; i < kills; ++i) {
        ReportingSaver saver(file());
        ASSERT_TRUE(saver.started());
        ASSERT_EQ(saver.nextSave(), 0) << "kill " << i;
        const auto first = std::chrono::steady_clock::now();
        ASSERT_EQ(saver.nextSave(), 1) << "kill " << i;
        const auto save = std::chrono::steady_clock::now() - first;
        measured += save;
        // Save 2 runs now: the file holds save 1's set, the set that save 0 wrote is on its way.
        std::this_thread::sleep_for(
            std::chrono::duration_cast<std::chrono::nanoseconds>(save * moment(random)));
        const int reported = saver.kill(1);  // the last save it said was committed

        testing::internal::CaptureStderr();
        FileSettingsStore store(file(), text);
        EntryTable table(text);
        std::vector<std::string> names;
        readEntries(store, table, [&](const std::string& n, std::size_t) { names.push_back(n); });
        const auto said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(said.empty()) << "kill " << i << ": " << said;
        ASSERT_FALSE(names.empty()) << "kill " << i;
        const unsigned held = names.front().starts_with("Entry") ? 0 : 1;
        const auto& set = test::savedSet(held);
        ASSERT_EQ(names.size(), set.size()) << "kill " << i;
        for (const auto& [name, path] : set) {
            ASSERT_TRUE(table.contains(name)) << "kill " << i << ": " << name;
            ASSERT_EQ(table.pathOf(name), path) << "kill " << i;
        }
        if (reported > 2) {
            ++later;  // the machine stalled the killer past the next save: whole, but no outcome
        } else {
            (held == 1 ? keptOld : tookNew)++;
        }
    }
    RecordProperty("kills", kills);
    std::printf(
        "%d kills within saves of %.1f ms on average: the file was whole every time, %d "
        "times as before the save, %d times as the save left it, %d times later\n",
        kills, std::chrono::duration<double, std::milli>(measured).count() / std::max(kills, 1),
        keptOld, tookNew, later);
    EXPECT_GT(keptOld, 0) << "no kill came before a save's rename";
    EXPECT_GT(tookNew, 0) << "no kill came after a save's rename";
}

// Another process that holds the store's lock until it is told to let go, as `flock FILE sleep 25`
// does; it lets go by itself after 30 s.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& lockFile) {
        int locked[2];
        int letGo[2];
        if (::pipe2(locked, O_CLOEXEC) != 0 || ::pipe2(letGo, O_CLOEXEC) != 0) return;
        const char* name = lockFile.c_str();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(letGo[1]);  // the parent's end alone: closing it tells this one to let go
            ::close(locked[0]);
            const int fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            const char byte = 1;
            if (::write(locked[1], &byte, 1) != 1) ::_exit(1);
            pollfd told{letGo[0], POLLIN, 0};
            ::poll(&told, 1, 30000);
            ::_exit(0);
        }
        ::close(locked[1]);
        ::close(letGo[0]);
        letGo_ = letGo[1];
        char byte = 0;
        held_ = pid_ > 0 && ::read(locked[0], &byte, 1) == 1;
        ::close(locked[0]);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }
    void release() {
        if (letGo_ < 0) return;
        ::close(letGo_);
        letGo_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        held_ = false;
    }

private:
    pid_t pid_ = -1;
    int letGo_ = -1;
    bool held_ = false;
};

std::filesystem::path lockOf(const std::filesystem::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".lock");
}

void seedEntries(const std::filesystem::path& file,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
    FileSettingsStore store(file, text);
    EntryTable table(text);
    for (const auto& [name, path] : entries) table.add(name, path);
    ASSERT_TRUE(test::saveTable(store, table, text).saved());
}

// While another program holds the lock, a commit fails at once and says why, reading does not
// wait at all, and the same commit goes through once the lock is free.
TEST_F(FileStore, AHeldLockFailsACommitAtOnceAndNeverDelaysReading) {
    seedEntries(file(), {{"A", "/bin/a"}});
    LockHolder holder(lockOf(file()));
    ASSERT_TRUE(holder.held());
    const auto begun = std::chrono::steady_clock::now();
    FileSettingsStore reader(file(), text);
    EXPECT_EQ(reader.get("Orvanto", "settings", "list", ""), "A");

    FileSettingsStore store(file(), text);
    using Status = FileSettingsStore::SaveResult::Status;
    int edits = 0;
    const auto save = [&] {
        return store.save([&](FileSettingsStore::Edit& edit) {
            ++edits;
            edit.set("Orvanto", "settings", "list", "A,B");
        });
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(save().status, Status::HeldByAnother);
    EXPECT_EQ(edits, 0) << "nothing is read or decided without the lock";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller decides what to say";
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10))
        << "waited for the holder";
    EXPECT_EQ(FileSettingsStore(file(), text).get("Orvanto", "settings", "list", ""), "A");

    holder.release();
    EXPECT_TRUE(save().saved());
    EXPECT_EQ(FileSettingsStore(file(), text).get("Orvanto", "settings", "list", ""), "A,B");
}

// A copy stopped in the middle of its save keeps the lock for as long as it is stopped: another
// copy's commit fails at once instead of waiting for it, and nothing the stopped copy left stands
// in the way once it is gone.
TEST_F(FileStore, ACopyStoppedMidSaveFreezesNoOtherCopy) {
    std::mt19937 random(20261224);
    int held = 0;
    for (int i = 0; i < 20; ++i) {
        ReportingSaver saver(file());
        ASSERT_TRUE(saver.started());
        ASSERT_EQ(saver.nextSave(), 0);
        const auto first = std::chrono::steady_clock::now();
        ASSERT_EQ(saver.nextSave(), 1);
        const auto save = std::chrono::steady_clock::now() - first;
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::nanoseconds>(
            save * std::uniform_real_distribution<double>(0.0, 1.0)(random)));
        saver.stop();
        FileSettingsStore store(file(), text);
        testing::internal::CaptureStderr();
        const auto result = test::saveValues(store, {{"other", std::to_string(i)}});
        const auto said = testing::internal::GetCapturedStderr();
        if (!result.saved()) {
            EXPECT_EQ(result.status, FileSettingsStore::SaveResult::Status::HeldByAnother)
                << said << result.reason;
            ++held;
        }
        saver.kill();
        EXPECT_TRUE(test::saveValues(store, {{"other", std::to_string(i)}}).saved())
            << "once the stopped copy is gone";
    }
    EXPECT_GT(held, 0) << "no copy was stopped while it held the lock";
}

// "Close" while another program writes the settings: the save is tried again for a moment while
// the event loop serves the icon and the bus; nothing the user does meanwhile acts. Then a box says
// so, and the window stays with everything in it; once the other program is done, "Close" saves.
TEST_F(FileStore, CloseWhileAnotherProgramWritesWaitsAMomentThenSaysSoAndKeepsEverything) {
    seedEntries(file(), {{"A", "/bin/a"}, {"B", "/bin/b"}});
    LockHolder holder(lockOf(file()));
    ASSERT_TRUE(holder.held());

    test::FakeToolkit toolkit;
    test::FakeTray tray;
    test::FakeStarter starter;
    test::NoMachine machine;
    FileSettingsStore store(file(), text);
    TrayWindow form({toolkit, tray, store, starter, text, machine});
    form.load();  // the start reads the store without the lock
    ASSERT_EQ(form.entryTable().count(), 2u);
    auto pick = [&](int item) {
        toolkit.choose = [item](const auto&) { return item; };
        tray.requestMenu();
    };
    pick(TrayWindow::kMenuSettings);
    auto& window = *toolkit.windows.back();
    window.type(SettingsWindow::nameBox, "New");
    window.type(SettingsWindow::pathBox, "/bin/new");
    window.click(SettingsWindow::addButton);
    toolkit.popups.clear();

    bool userTried = false;
    toolkit.whileServing = [&](std::chrono::milliseconds time) {
        if (!userTried) {
            userTried = true;
            pick(TrayWindow::kMenuExit);         // the icon
            tray.chosen(TrayWindow::kMenuExit);  // a host that draws the menu itself
            form.secondCopyStarted();            // the hand-over
            window.pick(SettingsWindow::entryList, "A");
            window.click(SettingsWindow::deleteButton);
            window.click(SettingsWindow::closeButton);
            form.endRequested();
        }
        std::this_thread::sleep_for(time);
    };
    const auto begun = std::chrono::steady_clock::now();
    window.click(SettingsWindow::closeButton);
    const auto waited = std::chrono::steady_clock::now() - begun;
    EXPECT_GE(waited, SettingsWindow::kOthersWritingPatience);
    EXPECT_LT(waited, std::chrono::seconds(10)) << "waited for the holder";
    EXPECT_GT(toolkit.served, 1) << "tried again, with the event loop served";
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, SettingsWindow::kOthersWriting);
    EXPECT_EQ(toolkit.boxes[0].owner, &window);
    EXPECT_TRUE(toolkit.popups.empty()) << "the icon opened no menu while the save waited";
    EXPECT_EQ(toolkit.ended, 0);
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(form.settingsWindow()->saving());
    EXPECT_EQ(form.settingsWindow()->rows(), (std::vector<std::string>{"A", "B", "New"}))
        << "the click on Delete during the wait did nothing";
    EXPECT_EQ(form.entryTable().count(), 3u);
    EXPECT_EQ(FileSettingsStore(file(), text).get("Orvanto", "settings", "list", ""), "A,B");

    // The other program finishes while "Close" tries again.
    toolkit.boxes.clear();
    toolkit.served = 0;
    toolkit.whileServing = [&](std::chrono::milliseconds) { holder.release(); };
    window.click(SettingsWindow::closeButton);
    EXPECT_EQ(toolkit.served, 1);
    EXPECT_TRUE(toolkit.boxes.empty());
    EXPECT_FALSE(window.visible);
    FileSettingsStore back(file(), text);
    EXPECT_EQ(back.get("Orvanto", "settings", "list", ""), "A,B,New");
    EXPECT_EQ(back.get("Orvanto", "settings", "New", ""), "/bin/new");
}

// Two stores that each keep an unreadable file aside within the same second: each original
// keeps a name of its own. Names with this second's stamp and the next ones are taken already,
// so the saves meet them whenever they run.
TEST_F(FileStore, TwoSetAsidesInTheSameSecondKeepBothOriginals) {
    const auto storeFolder = file().parent_path();
    std::filesystem::create_directories(storeFolder);
    const std::time_t now = std::time(nullptr);
    for (std::time_t second = now; second < now + 5; ++second) {
        char stamp[32];
        std::tm local{};
        ::localtime_r(&second, &local);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        test::writeFile(storeFolder / (std::string("settings.ini.unreadable-") + stamp), "decoy");
    }
    const std::string first = "[Orvanto/settings]\nlist=a\nfirst garbage\n";
    const std::string second = "[Orvanto/settings]\nlist=b\nsecond garbage\n";
    testing::internal::CaptureStderr();
    for (const auto& content : {first, second}) {
        test::writeFile(file(), content);
        FileSettingsStore store(file(), text);
        ASSERT_TRUE(test::saveValues(store, {{"list", ""}}).saved());
    }
    testing::internal::GetCapturedStderr();
    std::vector<std::string> kept;
    for (const auto& path : keptAside(storeFolder)) kept.push_back(test::readFile(path));
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected = {first,   second,  "decoy", "decoy",
                                         "decoy", "decoy", "decoy"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

// A save changes only the keys it sets, on the file as it is then: what another instance or a
// hand edit wrote since this store read the file stays, and a save without changes writes nothing.
TEST_F(FileStore, OthersWritesSinceTheReadSurviveASave) {
    std::filesystem::create_directories(file().parent_path());
    test::writeFile(file(), "[Orvanto/settings]\nlist=a\na=/bin/a\n");
    FileSettingsStore mine(file(), text);
    EntryTable table(text);
    readEntries(mine, table, [](const std::string&, std::size_t) {});

    FileSettingsStore other(file(), text);
    ASSERT_TRUE(test::saveValues(other, {{"b", "/bin/b"}, {"list", "a,b"}}).saved());
    const std::string handEdit = test::readFile(file()) + "\n# my note\n[Other/tool]\nx=1\n";
    test::writeFile(file(), handEdit);

    EntryChanges changes(text);
    ASSERT_TRUE(saveEntries(mine, table, changes, text).saved());  // Close without edits
    EXPECT_EQ(test::readFile(file()), handEdit) << "nothing changed, nothing written";

    table.add("c", "/bin/c");
    changes.setPath("c");
    ASSERT_TRUE(saveEntries(mine, table, changes, text).saved());
    FileSettingsStore after(file(), text);
    EXPECT_EQ(after.get("Orvanto", "settings", "b", ""), "/bin/b") << "another instance's key";
    EXPECT_EQ(after.get("Other", "tool", "x", ""), "1") << "another tool's section";
    EXPECT_EQ(after.get("Orvanto", "settings", "c", ""), "/bin/c");
    EXPECT_EQ(after.get("Orvanto", "settings", "list", ""), "a,b,c") << "another's name stays";
    EXPECT_NE(test::readFile(file()).find("# my note\n"), std::string::npos);
}

TEST_F(FileStore, TwoCopiesAndAHandEditKeepEveryNameEitherAdded) {
    test::checkTwoCopiesAndAnotherTool(
        [&] { return std::make_unique<FileSettingsStore>(file(), text); },
        [&](const std::string& key) {
            // The user deletes the key's line in an editor.
            std::string content = test::readFile(file());
            const auto at = content.find("\n" + key + "=");
            ASSERT_NE(at, std::string::npos) << content;
            content.erase(at + 1, content.find('\n', at + 1) - at);
            test::writeFile(file(), content);
        },
        text);
}

TEST_F(FileStore, ASaveRemovesOnlyTheTemporariesAKilledSaveLeft) {
    std::filesystem::create_directories(file().parent_path());
    const auto storeFolder = file().parent_path();
    for (const char* name : {".settings.ini.Ab12Cd", ".settings.ini.notes", "settings.ini.bak"}) {
        test::writeFile(storeFolder / name, "x");
    }
    FileSettingsStore store(file(), text);
    ASSERT_TRUE(test::saveValues(store, {{"list", "a"}}).saved());
    EXPECT_FALSE(std::filesystem::exists(storeFolder / ".settings.ini.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(storeFolder / ".settings.ini.notes"));
    EXPECT_TRUE(std::filesystem::exists(storeFolder / "settings.ini.bak"));
}

// A settings file that is a link into a dotfile repository is written there, and stays a link.
TEST_F(FileStore, ASymlinkedFileIsWrittenThroughTheLink) {
    for (const bool relative : {false, true}) {
        SCOPED_TRACE(relative ? "a relative link" : "an absolute link");
        test::TempFolder dir;
        std::filesystem::create_directories(dir / "dotfiles/orvanto");
        std::filesystem::create_directories(dir / "config/orvanto");
        const auto target = dir / "dotfiles/orvanto/settings.ini";
        const auto link = dir / "config/orvanto/settings.ini";
        test::writeFile(target, "[Orvanto/settings]\nlist=a\na=/bin/a\n");
        std::filesystem::create_symlink(
            relative ? std::filesystem::path("../../dotfiles/orvanto/settings.ini") : target, link);
        FileSettingsStore store(link, text);
        EXPECT_EQ(store.get("Orvanto", "settings", "a", ""), "/bin/a");
        ASSERT_TRUE(test::saveValues(store, {{"list", "b"}}).saved());
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(FileSettingsStore(target, text).get("Orvanto", "settings", "list", ""), "b");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config/orvanto"),
                                std::filesystem::directory_iterator()),
                  1)
            << "nothing written beside the link";
    }
}

// The file's mode is the user's: kept on every save, and a file without write permission is not
// saved over (for root too, which the kernel would let write).
TEST_F(FileStore, TheFileKeepsItsModeAndAReadOnlyFileIsNotSavedOver) {
    std::filesystem::create_directories(file().parent_path());
    const std::string original = "[Orvanto/settings]\nlist=a\n";
    for (const mode_t mode : {0640u, 0604u, 0444u, 0400u}) {
        SCOPED_TRACE(mode);
        test::writeFile(file(), original);
        ASSERT_EQ(::chmod(file().c_str(), mode), 0);
        FileSettingsStore store(file(), text);
        testing::internal::CaptureStderr();
        const auto result = test::saveValues(store, {{"list", "b"}});
        const bool saved = result.saved();
        const auto said = result.reason;
        testing::internal::GetCapturedStderr();
        struct stat info {};
        ASSERT_EQ(::stat(file().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        const bool readOnly = (mode & 0200) == 0;
        EXPECT_EQ(saved, !readOnly);
        if (readOnly) {
            EXPECT_NE(said.find("read-only"), std::string::npos) << said;
            EXPECT_EQ(test::readFile(file()), original);
        }
    }
}

// As a user who may not write the file (root may write any, so the suite drops to nobody): a file
// of another owner, and one its owner made read-only, in a folder that user may write, where a
// rename would replace either. The save is refused, and the file keeps its bytes, owner and mode.
TEST_F(FileStore, AUserWithoutWritePermissionDoesNotSaveOverTheFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make a file of another user and to become one";
    }
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNogroup = 65534;
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
    };
    const Case cases[] = {
        {"a file of another user", 0, 0644},
        {"a file its owner made read-only", kNobody, 0444},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNogroup), 0);
        const auto path = dir / "settings.ini";
        const std::string original = "[Orvanto/settings]\nlist=a\na=/bin/a\n";
        test::writeFile(path, original);
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner == 0 ? 0 : kNogroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // 0: saved; 1: refused; 2: could not become nobody.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(2);
            }
            ::close(STDERR_FILENO);
            FileSettingsStore store(path, text);
            ::_exit(test::saveValues(store, {{"list", "b"}}).saved() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "0 is a save over the file";
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(test::readFile(path), original);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

// What hand-written files and README examples hold reads as written: a byte-order mark, a
// shell's escaped blank, a Windows path, a backslash at the end. Saving another key keeps them.
TEST_F(FileStore, HandWrittenBackslashesAndAByteOrderMarkReadAsWritten) {
    struct Case {
        std::string line;
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {"Term=/usr/bin/xterm -T My\\ Term", "Term", "/usr/bin/xterm -T My\\ Term"},
        {"Alpha=C:\\Tools\\app.exe", "Alpha", "C:\\Tools\\app.exe"},
        {"Dir=/opt/dir\\", "Dir", "/opt/dir\\"},
        {"Space=ends with\\ ", "Space", "ends with\\ "},
        {"Hex=\\xZZ \\x4", "Hex", "\\xZZ \\x4"},
        {"Ours=a\\\\b\\tc\\x41", "Ours", "a\\b\tcA"},
    };
    std::string content = "\xEF\xBB\xBF[Orvanto/settings]\n";
    for (const auto& c : cases) content += c.line + "\n";
    std::filesystem::create_directories(file().parent_path());
    test::writeFile(file(), content);
    testing::internal::CaptureStderr();
    FileSettingsStore store(file(), text);
    for (const auto& c : cases) {
        EXPECT_EQ(store.get("Orvanto", "settings", c.key, "<missing>"), c.value) << c.line;
    }
    EXPECT_EQ(reportOf(store), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(test::saveValues(store, {{"list", "Term"}}).saved());
    EXPECT_TRUE(keptAside(file().parent_path()).empty());
    FileSettingsStore again(file(), text);
    for (const auto& c : cases) {
        EXPECT_EQ(again.get("Orvanto", "settings", c.key, "<missing>"), c.value) << c.line;
    }
}

// Only a regular file is read, without blocking and never past the size limit; what else is in
// its place gets the box at start and is not saved over.
TEST_F(FileStore, OnlyARegularFileIsRead) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to /dev/zero",
         [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"a folder", [](const auto& path) { std::filesystem::create_directory(path); }},
        {"a loop of links",
         [](const auto& path) {
             std::filesystem::create_symlink("b", path);
             std::filesystem::create_symlink(path.filename(), path.parent_path() / "b");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const auto path = dir / "settings.ini";
        c.make(path);
        const auto was = std::filesystem::symlink_status(path).type();
        testing::internal::CaptureStderr();
        FileSettingsStore store(path, text);
        EXPECT_EQ(store.get("Orvanto", "settings", "list", "none"), "none");
        EXPECT_NE(reportOf(store).find("not a regular file"), std::string::npos);
        EXPECT_NE(reportOf(store).find(path.string()), std::string::npos) << "names the file";
        EXPECT_EQ(test::saveValues(store, {{"list", "a"}}).status,
                  FileSettingsStore::SaveResult::Status::Failed);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), was) << "left as it was";
        std::error_code ignored;
        EXPECT_FALSE(std::filesystem::is_regular_file(path, ignored)) << "left as it was";
        EXPECT_TRUE(keptAside(dir.path()).empty()) << "nothing set aside";
    }
}

TEST_F(FileStore, TheReportOfSkippedLinesNamesTheFileThatHoldsThem) {
    std::filesystem::create_directories(file().parent_path());
    test::writeFile(file(), "[Orvanto/settings]\nlist=a\na=/bin/a\nb=\xFF\n");
    testing::internal::CaptureStderr();
    FileSettingsStore store(file(), text);
    const auto report = reportOf(store);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("could not read 1 line of"), std::string::npos) << report;
    EXPECT_NE(report.find("line 4"), std::string::npos) << report;
    EXPECT_NE(report.find(file().string()), std::string::npos) << report;
    EXPECT_NE(report.find("settings.ini.unreadable-"), std::string::npos) << report;
    EXPECT_EQ(reportOf(FileSettingsStore(folder / "missing.ini", text)), "");
}

}  // namespace
}  // namespace orvanto
