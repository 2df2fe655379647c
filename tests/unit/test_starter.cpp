// SPDX-License-Identifier: MIT
// The Linux program starter against real processes: a helper records what it was started with.
// Kept in its own test program, since the starter makes the process reap its children itself.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "posix/launchedwindow.h"
#include "posix/posixstarter.h"
#include "store/entrystore.h"
#include "support/fakeplatform.h"
#include "support/memorystore.h"
#include "support/platformtext.h"
#include "support/record.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"
#include "tray/traywindow.h"

namespace orvanto::posix {
namespace {

using platform::ShowState;

using test::waitForRecord;

int zombieChildren() {
    int zombies = 0;
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = ::readdir(proc)) {
        std::istringstream stat(test::readFile(std::string("/proc/") + entry->d_name + "/stat"));
        std::string pid, name, state, parent;
        if (stat >> pid >> name >> state >> parent && parent == self && state == "Z") ++zombies;
    }
    ::closedir(proc);
    return zombies;
}

// As the program does at start, for the whole of this test program.
class ReapChildren final : public testing::Environment {
public:
    void SetUp() override { posix::reapChildrenAutomatically(); }
};
testing::Environment* const kReapChildren = testing::AddGlobalTestEnvironment(new ReapChildren);

class Starter : public testing::Test {
protected:
    void SetUp() override {
        record = folder / "record";
        ::setenv("ORVANTO_RECORD", record.c_str(), 1);
    }
    PosixStarter starter;
    test::TempFolder folder;
    std::filesystem::path record;
    const std::string helper = ORVANTO_RECORDARGS;
};

TEST_F(Starter, HostileTextReachesTheProgramAsPlainArguments) {
    struct Case {
        std::string line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {helper + " ; rm -rf ~", {";", "rm", "-rf", "~"}},
        {helper + " '$(touch x)' `id` | cat && true",
         {"$(touch x)", "`id`", "|", "cat", "&&", "true"}},
        {helper + " \"a\nb\" #c", {"a\\x0Ab", "#c"}},
        {helper + " " + std::string(100000, 'x'), {std::string(100000, 'x')}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(record);
        starter.start(c.line, ShowState::MinimizedFocus);
        auto got = waitForRecord(record);
        ASSERT_FALSE(got.args.empty()) << c.line.substr(0, 80);
        EXPECT_EQ(got.args.front(), helper);
        EXPECT_EQ(std::vector<std::string>(got.args.begin() + 1, got.args.end()), c.args);
    }
    EXPECT_FALSE(std::filesystem::exists("x")) << "nothing ran through a shell";
}

TEST_F(Starter, ProgramsGetTheirOwnSessionNullStreamsAndNoneOfOurDescriptors) {
    const int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    starter.start(helper, ShowState::NormalFocus);
    ::close(leaked);
    const auto got = waitForRecord(record);
    EXPECT_EQ(got.facts.at("own_session"), "1");
    EXPECT_EQ(got.facts.at("std_null"), "1");
    EXPECT_EQ(got.facts.at("extra_fds"), "0");
}

// A launch hands the program its startup id in place of one we may have been given, and keeps
// the rest of the environment; a plain start passes ours as it is.
TEST_F(Starter, AStartWithAnEnvironmentReplacesItsVariablesAndKeepsTheRest) {
    const test::ScopedEnv inherited("DESKTOP_STARTUP_ID", "given-to-us_TIME1");
    const auto started = starter.startWith(helper, {"DESKTOP_STARTUP_ID=orvanto-1-2_TIME3"});
    EXPECT_EQ(started.program, helper);
    auto got = waitForRecord(record);  // ORVANTO_RECORD, kept, named the record
    EXPECT_EQ(got.facts.at("pid"), std::to_string(started.pid));
    EXPECT_EQ(got.facts.at("startup_ids"), "1");
    EXPECT_EQ(got.facts.at("startup_id"), "orvanto-1-2_TIME3");

    std::filesystem::remove(record);
    starter.start(helper, ShowState::NormalFocus);
    got = waitForRecord(record);
    EXPECT_EQ(got.facts.at("startup_id"), "given-to-us_TIME1");
}

// The processes of a launch, as the kernel tells them: a shell's child is the shell's, and
// neither this test nor the shell is the child's.
TEST_F(Starter, AChildOfTheStartedProgramIsOfItsLaunch) {
    const test::ScopedEnv linger("ORVANTO_LINGER_MS", "3000");  // alive while it is looked at
    const auto shell = starter.start("/bin/sh -c '" + helper + "; true'", ShowState::NormalFocus);
    const auto got = waitForRecord(record);
    const auto child = std::stoll(got.facts.at("pid"));
    EXPECT_NE(child, shell);
    EXPECT_TRUE(isOfLaunch(child, shell));
    EXPECT_TRUE(isOfLaunch(shell, shell));
    EXPECT_FALSE(isOfLaunch(::getpid(), shell));
    EXPECT_FALSE(isOfLaunch(shell, child));
    const auto links = readProcessLinks(child);
    ASSERT_TRUE(links);
    EXPECT_EQ(links->parent, shell);
    EXPECT_EQ(links->session, shell);
}

TEST_F(Starter, FailuresAreKnownWhenStartReturns) {
    const auto script = folder / "bad-format";
    test::writeFile(script, "no interpreter line, not an ELF file\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    EXPECT_THROW(starter.start(script.string(), ShowState::MinimizedFocus), platform::StartError)
        << "an executable without a format is never handed to /bin/sh";
    EXPECT_THROW(starter.start("", ShowState::MinimizedFocus), platform::StartError);
}

TEST_F(Starter, ManyStartsLeaveNoZombieAndNeverWait) {
    const auto lingering = [&] {
        const test::ScopedEnv linger("ORVANTO_LINGER_MS", "3000");
        return starter.start(helper, ShowState::MinimizedFocus);
    }();
    EXPECT_EQ(::kill(static_cast<pid_t>(lingering), 0), 0)
        << "start returned while the program still runs";
    for (int i = 0; i < 100; ++i) {
        starter.start(helper, ShowState::MinimizedFocus);
    }
    waitForRecord(record);
    for (int i = 0; i < 300 && zombieChildren() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(zombieChildren(), 0);
    ::kill(static_cast<pid_t>(lingering), SIGKILL);
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

long residentKiB() {
    std::istringstream statm(test::readFile("/proc/self/statm"));
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The menu's launch path, a thousand times over, with the real starter.
TEST_F(Starter, AThousandLaunchesLeaveNoZombieNoDescriptorAndLittleMemory) {
    test::PlatformText text;
    test::FakeToolkit toolkit;
    test::FakeTray tray;
    test::MemoryStore settings{text};
    test::NoMachine machine;
    settings.set(kApplication, kSection, "Helper", helper + " an-argument");
    settings.set(kApplication, kSection, kListKey, "Helper");
    TrayWindow form({toolkit, tray, settings, starter, text, machine});
    form.load();
    for (int i = 0; i < 50; ++i) form.launch(0);  // warm up the allocator
    const int descriptors = openDescriptors();
    const long memory = residentKiB();
    for (int i = 0; i < 1000; ++i) form.launch(0);
    EXPECT_TRUE(toolkit.boxes.empty());
    EXPECT_EQ(openDescriptors(), descriptors);
    const long grown = residentKiB() - memory;
    std::printf("1,000 launches: %d descriptors before and %d after, memory grew %ld KiB\n",
                descriptors, openDescriptors(), grown);
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer holds freed memory back on purpose
    EXPECT_LT(grown, 1024) << "KiB grown over 1,000 launches";
#endif
    for (int i = 0; i < 300 && zombieChildren() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(zombieChildren(), 0);
    RecordProperty("launches", 1000);
}

}  // namespace
}  // namespace orvanto::posix
