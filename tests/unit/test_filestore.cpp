// SPDX-License-Identifier: MIT
// The Linux settings store, on real files in a temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/posix/filestore.h"
#include "platform/posix/icutext.h"
#include "savedsets.h"
#include "store/entrystore.h"
#include "support/tempfolder.h"

extern char** environ;

namespace orvanto {
namespace {

using posix::FileSettingsStore;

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

class FileStore : public testing::Test {
protected:
    std::filesystem::path file() const { return folder / "config" / "orvanto" / "settings.ini"; }
    test::TempFolder folder;
};

TEST_F(FileStore, MissingFileSectionOrKeyReadsAsTheDefault) {
    FileSettingsStore store(file(), text);
    EXPECT_EQ(store.get("Orvanto", "settings", "list", "none"), "none");
    store.set("Orvanto", "settings", "list", "a");
    ASSERT_TRUE(store.commit());
    FileSettingsStore again(file(), text);
    EXPECT_EQ(again.get("Orvanto", "settings", "list", "none"), "a");
    EXPECT_EQ(again.get("Orvanto", "settings", "other", "none"), "none");
    EXPECT_EQ(again.get("Orvanto", "elsewhere", "list", "none"), "none");
    EXPECT_EQ(again.get("Another", "settings", "list", "none"), "none");
}

TEST_F(FileStore, LookupIgnoresCaseAsNamesDo) {
    FileSettingsStore store(file(), text);
    store.set("Orvanto", "settings", "Éclair", "/bin/e");
    store.set("Orvanto", "settings", "list", "Éclair");
    ASSERT_TRUE(store.commit());
    FileSettingsStore again(file(), text);
    EXPECT_EQ(again.get("ORVANTO", "Settings", "éCLAIR", ""), "/bin/e");
    EXPECT_EQ(again.get("orvanto", "SETTINGS", "LIST", ""), "Éclair");
    again.set("Orvanto", "settings", "ÉCLAIR", "/bin/f");  // the same key, not a second one
    ASSERT_TRUE(again.commit());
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
    for (std::size_t i = 0; i < texts.size(); ++i) {
        store.set("Orvanto", "settings", texts[i], texts[texts.size() - 1 - i]);
    }
    ASSERT_TRUE(store.commit());
    FileSettingsStore again(file(), text);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(again.get("Orvanto", "settings", texts[i], "<missing>"),
                  texts[texts.size() - 1 - i])
            << "key #" << i;
    }
}

TEST_F(FileStore, FileAndFolderAreCreatedPrivate) {
    FileSettingsStore store(file(), text);
    store.set("Orvanto", "settings", "list", "");
    ASSERT_TRUE(store.commit());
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
    store.set("Orvanto", "settings", "list", "b");
    store.set("Orvanto", "settings", "b", "/bin/b");
    ASSERT_TRUE(store.commit());
    FileSettingsStore again(file(), text);
    EXPECT_EQ(again.get("Other", "window", "width", ""), "640");
    EXPECT_EQ(again.get("Orvanto", "settings", "future", ""), "kept");
    EXPECT_EQ(again.get("Orvanto", "settings", "a", ""), "/bin/a");
    EXPECT_EQ(again.get("Orvanto", "more", "x", ""), "1");
    EXPECT_EQ(again.get("Orvanto", "settings", "b", ""), "/bin/b");
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".unreadable"));
}

TEST_F(FileStore, AFileThatCannotBeParsedIsKeptAsideBeforeANewOneIsWritten) {
    std::filesystem::create_directories(file().parent_path());
    const std::string original = "[Orvanto/settings]\nlist=a\na=/bin/a\nthis line is garbage\n";
    test::writeFile(file(), original);
    FileSettingsStore store(file(), text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.get("Orvanto", "settings", "a", ""), "/bin/a") << "readable lines still count";
    store.set("Orvanto", "settings", "list", "");
    ASSERT_TRUE(store.commit());
    const auto said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("line 4"), std::string::npos) << said;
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
        {"a 1 MB line", good + "b=" + std::string(1 << 20, 'x') + "\n", "longer than", true},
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
        const auto said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        store.set("Orvanto", "settings", "list", "");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(store.commit());
        testing::internal::GetCapturedStderr();
        const auto aside = keptAside(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(test::readFile(aside.front()) == c.content) << "kept aside whole";
    }
}

// A full disk, as the kernel reports a file grown past its limit: the save fails, says so, and
// the old file stays as it was.
TEST_F(FileStore, ASaveThatCannotBeWrittenFailsAndLeavesTheOldFile) {
    FileSettingsStore store(file(), text);
    store.set("Orvanto", "settings", "list", "old");
    ASSERT_TRUE(store.commit());
    const auto before = test::readFile(file());
    store.set("Orvanto", "settings", "list", std::string(64 * 1024, 'n'));
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStderr();
    const bool saved_ok = store.commit();
    const auto said = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, handler);
    EXPECT_FALSE(saved_ok);
    EXPECT_NE(said.find("cannot save"), std::string::npos) << said;
    EXPECT_EQ(test::readFile(file()), before);
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
        EXPECT_EQ(entry.path(), file()) << "no temporary file is left behind";
    }
}

TEST_F(FileStore, ReleaseForgetsOnlyWhatIsSavedAndReadsTheFileAnew) {
    FileSettingsStore store(file(), text);
    store.set("Orvanto", "settings", "list", "saved");
    ASSERT_TRUE(store.commit());
    store.set("Orvanto", "settings", "list", "waiting");
    store.release();  // a value not yet saved is kept
    EXPECT_EQ(store.get("Orvanto", "settings", "list", ""), "waiting");
    ASSERT_TRUE(store.commit());
    store.release();
    {
        FileSettingsStore other(file(), text);  // written meanwhile by another instance
        other.set("Orvanto", "settings", "Other", "/usr/bin/other");
        ASSERT_TRUE(other.commit());
    }
    EXPECT_EQ(store.get("Orvanto", "settings", "list", ""), "waiting");
    EXPECT_EQ(store.get("Orvanto", "settings", "other", ""), "/usr/bin/other");
    store.set("Orvanto", "settings", "list", "again");
    ASSERT_TRUE(store.commit());
    FileSettingsStore back(file(), text);
    EXPECT_EQ(back.get("Orvanto", "settings", "Other", ""), "/usr/bin/other");
    EXPECT_EQ(back.get("Orvanto", "settings", "list", ""), "again");
}

TEST_F(FileStore, ValuesThatCouldNotBeReadBackAreNotSaved) {
    FileSettingsStore store(file(), text);
    store.set("Orvanto", "settings", "list", "a");
    ASSERT_TRUE(store.commit());
    const auto before = test::readFile(file());
    store.set("Orvanto", "settings", "a", std::string(600 * 1024, 'x'));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.commit());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
    EXPECT_EQ(test::readFile(file()), before) << "the old file stays";
}

TEST_F(FileStore, AnyBytesRoundTripAndTheFileStaysUtf8) {
    const std::string bytes = "bad \xFF\xC3( good \xC3\xA9 \xF0\x9F\x9A\x80 end\x80";
    {
        FileSettingsStore store(file(), text);
        store.set("Orvanto", "settings", bytes, bytes);
        ASSERT_TRUE(store.commit());
    }
    testing::internal::CaptureStderr();
    FileSettingsStore again(file(), text);
    EXPECT_EQ(again.get("Orvanto", "settings", bytes, ""), bytes);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    EXPECT_NE(test::readFile(file()).find("\xC3\xA9"), std::string::npos)
        << "é is written as it is";
}

TEST(FileStorePath, FollowsXdgConfigHomeThenHome) {
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string config = savedConfig ? savedConfig : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(FileSettingsStore::defaultPath(), "/somewhere/config/orvanto/settings.ini");
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(FileSettingsStore::defaultPath(), "/home/someone/.config/orvanto/settings.ini");
    if (savedConfig)
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(FileStore, EntriesWrittenAndReadBackThroughTheFile) {
    EntryTable table(text);
    table.add("/usr/bin/b \"with args\"", " B ");
    table.add("", "a");
    {
        FileSettingsStore store(file(), text);
        ASSERT_TRUE(writeEntries(store, table, {" B ", "a"}));
    }
    FileSettingsStore store(file(), text);
    EntryTable back(text);
    std::vector<std::string> names;
    readEntries(store, back, [&](const std::string& name, std::size_t) { names.push_back(name); });
    EXPECT_EQ(names, (std::vector<std::string>{" B ", "a"}));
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
    last.add("/bin/last", "Last");
    FileSettingsStore store(file(), text);
    ASSERT_TRUE(writeEntries(store, last, {"Last"}));
    EXPECT_EQ(FileSettingsStore(file(), text).get("Orvanto", "settings", "list", ""), "Last");
}

// A process that saves in a loop is killed at random moments; each time the file on disk must
// be whole and hold exactly one of the two sets it switches between.
TEST_F(FileStore, AKillAtAnyMomentLeavesTheOldFileOrTheNewOne) {
    const std::string saver = ORVANTO_STORESAVER;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delayUs(0, 15000);
    // The suite's short form; scripts/reliability sets ORVANTO_KILLS=1000.
    const char* wanted = std::getenv("ORVANTO_KILLS");
    const int kills = wanted != nullptr ? std::atoi(wanted) : 150;
    int sawA = 0;
    int sawB = 0;
    for (int i = 0; i < kills; ++i) {
        pid_t pid = 0;
        std::string fileArg = file().string();
        char* argv[] = {const_cast<char*>(saver.c_str()), fileArg.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, saver.c_str(), nullptr, nullptr, argv, environ), 0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(delayUs(random) + (i == 0 ? 200000 : 0)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!std::filesystem::exists(file())) {
            continue;  // killed before the first save ever finished
        }
        testing::internal::CaptureStderr();
        FileSettingsStore store(file(), text);
        EntryTable table(text);
        std::vector<std::string> names;
        readEntries(store, table, [&](const std::string& n, std::size_t) { names.push_back(n); });
        const auto said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(said.empty()) << "kill " << i << ": " << said;
        ASSERT_FALSE(names.empty()) << "kill " << i;
        const auto& set = test::savedSet(names.front().starts_with("Entry") ? 0 : 1);
        (names.front().starts_with("Entry") ? sawA : sawB)++;
        ASSERT_EQ(names.size(), set.size()) << "kill " << i;
        for (std::size_t k = 0; k < set.size(); ++k) {
            ASSERT_EQ(names[k], set[k].first);
            ASSERT_EQ(table.pathOf(names[k]), set[k].second);
        }
    }
    RecordProperty("kills", kills);
    std::printf("%d kills: the file was whole every time, %d times with set A and %d with set B\n",
                kills, sawA, sawB);
    EXPECT_GT(sawA + sawB, kills / 2);
}

}  // namespace
}  // namespace orvanto
