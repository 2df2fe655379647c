// SPDX-License-Identifier: MIT
// The single instance in one process: which folders it meets in, a hand-over answered through
// the event loop, and release. Separate copies, stopped or another user's, are in tests/e2e.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <future>

#include "posix/posixsingleinstance.h"
#include "qt/qtreadablewatch.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"

namespace orvanto {
namespace {

namespace fs = std::filesystem;
using platform::HandOver;
using posix::PosixSingleInstance;

// Claims a folder with several PosixSingleInstance objects in one process, each standing for a
// copy of the program. Objects given the same folder and name compete: the first claim returns
// true and leaves two sockets there, and a later one returns false, with an empty failure() if its
// request was handed over. An answer comes only while the first object's event loop runs, so tests
// that expect one claim through claimWhileAnswering, and the test of a silent copy calls claim()
// directly.
TEST(SingleInstance, MeetsOnlyInAFolderThatIsThisUsersAlone) {
    const struct {
        const char* name;
        // 0 means that no folder is made at all, not a folder without permissions.
        mode_t mode;
        bool otherUser;
        const char* failure;  // nullptr: the claim succeeds
    } cases[] = {
        {"private", 0700, false, nullptr},
        {"readable", 0755, false, "is open to other users"},
        {"everyones", 01777, false, "is open to other users"},
        {"missing", 0, false, "No such file or directory"},
        {"anothers", 0700, true, "belongs to another user"},
    };
    test::TempFolder temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp / c.name;
        if (c.mode != 0) {
            fs::create_directory(folder);
            // The umask trims the mode of a new folder, so 01777 would seldom survive creation;
            // chmod sets it exactly.
            ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        }
        if (c.otherUser) {
            // Without root this row ends here, unchecked. With root the mode stays 0700, so
            // ownership alone must cause the refusal.
            if (getuid() != 0) continue;  // only root can give a folder away
            ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
        }
        PosixSingleInstance instance(qt::readableWatch(), folder.string(), "test");
        EXPECT_EQ(instance.claim(HandOver::ShowSettings), c.failure == nullptr);
        if (c.failure == nullptr) {
            EXPECT_EQ(instance.failure(), "");
            EXPECT_TRUE(fs::is_socket(folder / "orvanto-test.socket"));
            EXPECT_TRUE(fs::is_socket(folder / "orvanto-test.menu.socket"));
        } else {
            EXPECT_NE(instance.failure().find(c.failure), std::string::npos) << instance.failure();
            EXPECT_EQ(instance.folder(), "");
        }
    }
}

TEST(SingleInstance, ARuntimeFolderOpenToOthersIsPassedOverForOneOfOurOwn) {
    test::TempFolder temp;
    ASSERT_EQ(chmod(temp.path().c_str(), 01777), 0);
    const test::ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path().string());
    // With no folder given, the instance picks one itself, and folder() tells which without a
    // claim.
    const PosixSingleInstance instance(qt::readableWatch(), {}, "test");
    EXPECT_EQ(instance.folder(), "/tmp/orvanto-" + std::to_string(getuid()));
    // The variable may name a folder not made yet, but it must exist with mode 0700 before the
    // next instance looks at it.
    const test::ScopedEnv privateRuntime("XDG_RUNTIME_DIR", (temp / "inner").string());
    fs::create_directory(temp / "inner");
    ASSERT_EQ(chmod((temp / "inner").c_str(), 0700), 0);
    EXPECT_EQ(PosixSingleInstance(qt::readableWatch(), {}, "test").folder(),
              (temp / "inner").string());
}

// A later copy claims on another thread, as a separate process would, while this one's event
// loop answers.
bool claimWhileAnswering(PosixSingleInstance& later, std::string* failure = nullptr,
                         HandOver request = HandOver::ShowSettings) {
    // The thread uses `later` by reference, so this function must not return before the claim
    // ends; get() below ensures that.
    auto claimed =
        std::async(std::launch::async, [&later, request] { return later.claim(request); });
    while (claimed.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    // Read only once the future is ready, so the claiming thread is no longer writing it.
    if (failure != nullptr) *failure = later.failure();
    return claimed.get();
}

TEST(SingleInstance, AFolderTooLongForASocketAddressStillMeetsAndReleaseFreesItAtOnce) {
    test::TempFolder temp;
    // A Unix socket address holds about 108 bytes of path. Each pass adds 41 characters, so a path
    // of 30 grows through 194 to 235, while each name stays short enough for the file system.
    fs::path folder = temp.path();
    while (folder.string().size() < 200) folder /= std::string(40, 'f');
    fs::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);

    PosixSingleInstance running(qt::readableWatch(), folder.string(), "x11-_99");
    ASSERT_TRUE(running.claim(HandOver::ShowSettings)) << running.failure();
    EXPECT_TRUE(fs::is_socket(folder / "orvanto-x11-_99.socket")) << "beside its lock";
    std::vector<HandOver> handOvers;
    running.setHandOverHandler([&handOvers](HandOver asked) { handOvers.push_back(asked); });

    // Each request arrives as what it asks, whatever came before.
    for (const HandOver request :
         {HandOver::OpenMenu, HandOver::ShowSettings, HandOver::OpenMenu}) {
        PosixSingleInstance later(qt::readableWatch(), folder.string(), "x11-_99");
        // A value that claim() would not leave, so an empty string afterwards proves it was copied
        // from the instance.
        std::string failure = "unset";
        EXPECT_FALSE(claimWhileAnswering(later, &failure, request)) << "a second copy hands over";
        EXPECT_EQ(failure, "") << "and was answered";
    }
    // OpenMenu appears twice: repeated requests are neither merged nor reordered.
    EXPECT_EQ(handOvers,
              (std::vector{HandOver::OpenMenu, HandOver::ShowSettings, HandOver::OpenMenu}));

    running.release();
    running.release();  // does nothing more
    EXPECT_FALSE(fs::exists(folder / "orvanto-x11-_99.socket"));
    EXPECT_FALSE(fs::exists(folder / "orvanto-x11-_99.menu.socket"));
    const auto start = std::chrono::steady_clock::now();
    PosixSingleInstance next(qt::readableWatch(), folder.string(), "x11-_99");
    // Run with the event loop turning, so a released copy that still listened could answer, and
    // would show up as a false claim or a fourth hand-over.
    EXPECT_TRUE(claimWhileAnswering(next)) << next.failure();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
        << "the next copy waits for no one";
    EXPECT_EQ(handOvers.size(), 3u) << "the released copy takes no hand-over";
}

TEST(SingleInstance, ACopyThatTakesNoConnectionsIsReportedWithinTheLimit) {
    test::TempFolder temp;
    ASSERT_EQ(chmod(temp.path().c_str(), 0700), 0);
    PosixSingleInstance silent(qt::readableWatch(), temp.path().string(), "test");
    ASSERT_TRUE(silent.claim(HandOver::ShowSettings));  // listens, but no loop ever answers

    for (const HandOver request : {HandOver::ShowSettings, HandOver::OpenMenu}) {
        const auto start = std::chrono::steady_clock::now();
        PosixSingleInstance later(qt::readableWatch(), temp.path().string(), "test");
        // Blocks the very thread whose event loop would answer for `silent`.
        EXPECT_FALSE(later.claim(request));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_NE(later.failure().find("does not answer"), std::string::npos) << later.failure();
        // The lower bound shows that the claim kept trying for the whole limit; the two seconds
        // above it leave room for a slow machine.
        EXPECT_GE(took, PosixSingleInstance::kReachFor);
        EXPECT_LT(took, PosixSingleInstance::kReachFor + std::chrono::seconds(2));
    }
}

}  // namespace
}  // namespace orvanto
