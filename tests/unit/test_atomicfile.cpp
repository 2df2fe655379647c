// SPDX-License-Identifier: MIT
// Replacing a file whole, on real files in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "posix/atomicfile.h"
#include "support/tempfolder.h"

namespace orvanto {
namespace {

using posix::AtomicFile;

// A folder is listed in no fixed order, so the names go into a set that can be compared whole.
// Names with a leading dot are included, which is how locks and temporaries show up.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Follows links, so it gives the mode of the file a link leads to. The mask drops the file type
// bits and leaves a number such as 0640 to compare with.
mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Through a link into another folder: the file there gets the new bytes with its mode, the link
// stays a link, and of the temporaries only those a killed save left go.
TEST(AtomicFile, ReplacesTheFileALinkLeadsToWithItsModeAndLeavesNoTemporary) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directories(folder / "config");
    const auto real = folder / "real" / "settings.ini";
    test::writeFile(real, "old\n");
    // Set outright, because the mode of a newly written file depends on the umask. It also differs
    // from the 0600 a new file gets below, so a mode that was not carried over would show.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    test::writeFile(folder / "real" / ".settings.ini.Ab12Cd", "left by a killed save");
    test::writeFile(folder / "real" / ".settings.ini.notes", "someone's own");
    const auto link = folder / "config" / "settings.ini";
    // A relative link counts from the folder it lies in, here "config", so target() has to resolve
    // it from there and not from the working folder.
    std::filesystem::create_symlink("../real/settings.ini", link);

    AtomicFile file(link);
    ASSERT_EQ(file.state(), AtomicFile::State::Ready) << file.error();
    EXPECT_EQ(file.target(), real);
    ASSERT_TRUE(file.replace("new\n", false)) << file.error();
    EXPECT_EQ(test::readFile(real), "new\n");
    EXPECT_EQ(modeOf(real), 0640u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(file.keptAside().empty());
    // The lock file lies beside the real file, not beside the link, and stays after the save.
    EXPECT_EQ(namesIn(folder / "real"),
              (std::set<std::string>{"settings.ini", ".settings.ini.lock", ".settings.ini.notes"}));

    // The new file, held open, reads as written also once it is replaced again.
    auto written = file.takeWritten();
    ASSERT_TRUE(written);
    ASSERT_TRUE(file.replace("newer\n", false));
    char bytes[8] = {};
    // The second replace puts another file in place and does not write into this one, so the
    // descriptor still reads the four bytes of "new\n". The buffer is zeroed and longer than that,
    // which ends the text for the comparison below.
    EXPECT_EQ(::pread(written.get(), bytes, sizeof bytes, 0), 4);
    EXPECT_EQ(std::string(bytes), "new\n");

    // A file in folders that do not exist yet: they are made, private to the user.
    const auto deep = folder / "a" / "b" / "settings.ini";
    AtomicFile fresh(deep);
    ASSERT_TRUE(fresh.replace("first\n", true)) << fresh.error();
    EXPECT_EQ(test::readFile(deep), "first\n");
    EXPECT_EQ(modeOf(folder / "a"), 0700u);
    EXPECT_EQ(modeOf(deep), 0600u);
    EXPECT_TRUE(fresh.keptAside().empty()) << "there was nothing to keep";
}

// What it cannot replace it leaves as it is, and it never waits for another saver.
TEST(AtomicFile, NeverWaitsForTheLockAndLeavesWhatItCannotReplace) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        AtomicFile::State state;
        const char* error;
    };
    // A flock lasts only while its descriptor is open, so the descriptors are kept here until the
    // cases are done.
    std::vector<int> locks;
    const Case cases[] = {
        {"another saver holds the lock",
         [&locks](const std::filesystem::path& file) {
             test::writeFile(file, "theirs\n");
             const auto lock = file.parent_path() / ("." + file.filename().string() + ".lock");
             const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             ASSERT_GE(fd, 0);
             // The lock belongs to this opening of the file, not to the process. AtomicFile opens
             // the lock file anew and is shut out, so one process can play both savers.
             ASSERT_EQ(::flock(fd, LOCK_EX), 0);
             locks.push_back(fd);
         },
         AtomicFile::State::HeldByAnother, ""},
        {"a loop of links",
         [](const std::filesystem::path& file) {
             // The file leads to "b" and "b" leads back to it, so following the links never
             // reaches a file.
             std::filesystem::create_symlink("b", file);
             std::filesystem::create_symlink(file.filename(), file.parent_path() / "b");
         },
         AtomicFile::State::Failed, "lead to no file"},
        {"a read-only file",
         [](const std::filesystem::path& file) {
             test::writeFile(file, "theirs\n");
             // The folder stays writable, so a rename over the file would still succeed. The
             // refusal must come from AtomicFile itself, in replace(), as the state is still
             // Ready.
             ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
         },
         AtomicFile::State::Ready, "read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        const auto path = folder / "settings.ini";
        c.make(path);
        const auto before = namesIn(folder.path());
        std::error_code ignored;
        const auto content = std::filesystem::is_regular_file(path, ignored)
                                 ? test::readFile(path)
                                 : std::string("<none>");
        AtomicFile file(path);
        EXPECT_EQ(file.state(), c.state);
        EXPECT_FALSE(file.replace("mine\n", true));
        EXPECT_NE(file.error().find(c.error), std::string::npos) << file.error();
        EXPECT_EQ(std::filesystem::is_regular_file(path, ignored) ? test::readFile(path)
                                                                  : std::string("<none>"),
                  content);
        auto after = namesIn(folder.path());
        // The lock file is no leftover, and whether it was there beforehand depends on the case.
        // It is taken out of both sets.
        after.erase(".settings.ini.lock");
        auto expected = before;
        expected.erase(".settings.ini.lock");
        EXPECT_EQ(after, expected) << "nothing kept aside, no temporary left";
    }
    for (const int fd : locks) ::close(fd);
}

// The old bytes are kept aside only when asked, each time under a name of its own.
TEST(AtomicFile, KeepsTheOldBytesAsideWhenAskedUnderANameOfTheirOwn) {
    test::TempFolder folder;
    const auto path = folder / "settings.ini";
    test::writeFile(path, "first\n");
    AtomicFile file(path);
    ASSERT_TRUE(file.replace("second\n", true));
    // keptAside() speaks of the latest replace only, so the name is taken before the next one.
    const auto firstAside = file.keptAside();
    ASSERT_FALSE(firstAside.empty());
    EXPECT_TRUE(firstAside.filename().string().starts_with("settings.ini.unreadable-"));
    // What is kept now is the text the first replace wrote, so the two names hold "first\n" and
    // "second\n".
    ASSERT_TRUE(file.replace("third\n", true));
    const auto secondAside = file.keptAside();
    EXPECT_NE(secondAside, firstAside);
    EXPECT_EQ(test::readFile(firstAside), "first\n");
    EXPECT_EQ(test::readFile(secondAside), "second\n");
    ASSERT_TRUE(file.replace("fourth\n", false));
    // A replace that keeps nothing also clears the name, while the files kept earlier stay in the
    // folder.
    EXPECT_TRUE(file.keptAside().empty());
    EXPECT_EQ(test::readFile(path), "fourth\n");
    EXPECT_EQ(namesIn(folder.path()).size(), 4u) << "the file, its lock and the two kept aside";
}

}  // namespace
}  // namespace orvanto
