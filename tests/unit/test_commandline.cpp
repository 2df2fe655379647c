// SPDX-License-Identifier: MIT
// How a command line becomes a program and its arguments on Linux.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "posix/commandline.h"
#include "posix/posixstarter.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"

namespace orvanto::posix {
namespace {

using Words = std::vector<std::string>;

// These tests cover the way from one string to a program and its arguments. splitCommandLine turns
// a line into words or gives nothing for a malformed one, quoteCommandWord makes a line that
// splits back into a single word, and resolveCommandLine gives words that begin with the program's
// path or throws StartError. The ResolveCommandLine fixture supplies real files for the last of
// these. Its tests also change PATH and the working folder, which belong to the whole process, so
// they put the working folder back themselves before they end.
TEST(SplitCommandLine, QuotesLikeAShellAndExpandsNothing) {
    struct Case {
        const char* line;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog a  b", {"prog", "a", "b"}},
        {"prog 'a b' \"c d\"", {"prog", "a b", "c d"}},
        {"prog a\\ b", {"prog", "a b"}},
        {"prog 'it''s'", {"prog", "its"}},
        {"prog \"say \\\"hi\\\" \\$HOME \\n\"", {"prog", "say \"hi\" $HOME \\n"}},
        {"prog '\\n' \"\"", {"prog", "\\n", ""}},
        {"prog ; rm -rf ~", {"prog", ";", "rm", "-rf", "~"}},
        {"prog $(touch x) `id` | cat && echo",
         {"prog", "$(touch", "x)", "`id`", "|", "cat", "&&", "echo"}},
        {"prog #not-a-comment # neither", {"prog", "#not-a-comment", "#", "neither"}},
        {"prog *.txt $HOME", {"prog", "*.txt", "$HOME"}},
        {"prog a\\\nb", {"prog", "ab"}},
        {"prog\nnext", {"prog", "next"}},
        {"pre'fix'\"ed\"", {"prefixed"}},
    };
    for (const auto& c : cases) {
        const auto words = splitCommandLine(c.line);
        ASSERT_TRUE(words.has_value()) << c.line;
        EXPECT_EQ(*words, c.words) << c.line;
    }
}

TEST(QuoteCommandWord, ReadsBackAsOneWordWhateverItHolds) {
    // The empty path is the case that needs quotes although it holds no special character: an
    // empty line splits into no words at all, while here one empty word must come back.
    const char* paths[] = {"/usr/bin/xterm",       "/opt/My App/run", "/tmp/it's here",
                           "/tmp/a\\b \"c\"",      "/tmp/tab\there",  "/tmp/line\nbreak",
                           "/tmp/$(touch x);`id`", "/tmp/''",         ""};
    for (const std::string path : paths) {
        const auto line = quoteCommandWord(path);
        const auto words = splitCommandLine(line);
        ASSERT_TRUE(words.has_value()) << line;
        EXPECT_EQ(*words, Words{path}) << line;
    }
    // The round trip would also pass if every word were quoted, so the unquoted form of a plain
    // path is checked on its own.
    EXPECT_EQ(quoteCommandWord("/usr/bin/xterm"), "/usr/bin/xterm") << "plain paths stay plain";
}

TEST(SplitCommandLine, RefusesUnclosedQuotesAndAFinalBackslash) {
    // In the third line the backslash escapes the last quote, so the quote opened before "a" is
    // still open at the end. In the fourth nothing follows the backslash for it to escape.
    for (const char* line : {"prog 'open", "prog \"open", "prog \"a\\\"", "prog a\\"}) {
        EXPECT_FALSE(splitCommandLine(line).has_value()) << line;
    }
}

// GoogleTest builds a new fixture object for each test, so each one gets its own folder and may
// add files to it without disturbing the others.
class ResolveCommandLine : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "with blanks");
        program = folder / "with blanks" / "my tool";
        test::writeFile(program, "#!/bin/sh\nexit 0\n");
        ::chmod(program.c_str(), 0755);
        // Unlike the program, the document is not given mode 0755 here; it stands for a file that
        // exists but cannot be started.
        document = folder / "notes.txt";
        test::writeFile(document, "not a program\n");
    }
    test::TempFolder folder;
    std::filesystem::path program;
    std::filesystem::path document;
};

TEST_F(ResolveCommandLine, FindsTheProgramAndItsArguments) {
    EXPECT_EQ(resolveCommandLine(program.string()), Words{program.string()})
        << "a whole line naming an executable starts unquoted, blanks and all";
    EXPECT_EQ(resolveCommandLine("'" + program.string() + "' --flag 'x y'"),
              (Words{program.string(), "--flag", "x y"}));
    // This folder is never created, so the search has to get past a PATH entry that does not exist
    // and go on to the second one.
    const auto missing = folder / "missing";
    const auto holder = folder / "with blanks";
    const test::ScopedEnv path("PATH", missing.string() + ":" + holder.string());
    EXPECT_EQ(resolveCommandLine("'my tool' -c 'exit 0'"),
              (Words{(holder / "my tool").string(), "-c", "exit 0"}))
        << "a name without a slash is searched in PATH";
    // The file exists in the test's folder, but neither PATH entry holds it.
    EXPECT_THROW(resolveCommandLine("notes.txt"), platform::StartError);
}

TEST_F(ResolveCommandLine, RefusesWhatIsNoProgram) {
    // A folder usually has execute permission too, so that bit alone must not make a path a
    // program. The last line begins with a real program's path and still fails, because its quote
    // is never closed.
    const std::string cases[] = {
        "",
        "   ",
        document.string(),
        folder.path().string(),
        (folder / "missing").string(),
        "no-such-program-anywhere --help",
        program.string() + " 'unclosed",
    };
    for (const auto& line : cases) {
        EXPECT_THROW(resolveCommandLine(line), platform::StartError) << line;
    }
}

// Only an absolute line is taken as a whole: "env /x/rec.sh beta" is env with two arguments even
// where the working folder holds "env /x/rec.sh beta" as a path of folders down to a program.
TEST_F(ResolveCommandLine, ARelativeLineIsNeverTakenAsAWholeFromTheWorkingFolder) {
    const auto script = (folder / "x" / "rec.sh").string();
    // With the test's folder at /tmp/t the decoy is "/tmp/t/env /tmp/t/x/rec.sh beta", which is
    // exactly what the whole line names when it is read relative to that folder. The script itself
    // is never written; only its path matters, as a word.
    const auto decoy = folder / ("env " + script + " beta");  // "env " / "tmp" / ...
    std::filesystem::create_directories(decoy.parent_path());
    test::writeFile(decoy, "#!/bin/sh\nexit 0\n");
    ::chmod(decoy.c_str(), 0755);
    const test::ScopedEnv path("PATH", "/usr/bin:/bin");
    const auto savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const auto env = resolveCommandLine("env " + script + " beta");
    EXPECT_THROW(resolveCommandLine("with blanks/my tool"), platform::StartError)
        << "\"with\" is no program";
    std::filesystem::current_path(savedFolder);
    // Checked only after the working folder is back, since a failed ASSERT leaves the test at
    // once.
    ASSERT_EQ(env.size(), 3u);
    EXPECT_EQ(std::filesystem::path(env[0]).filename(), "env");
    EXPECT_EQ(env[1], script);
    EXPECT_EQ(env[2], "beta");
}

// A bare name is only ever found in absolute folders of PATH: an empty entry, ".", a relative
// entry or an empty PATH would find it in the working folder.
TEST_F(ResolveCommandLine, PathEntriesThatMeanTheWorkingFolderAreSkipped) {
    // One copy lies in the working folder itself and one in its "bin", so both kinds of wrong
    // entry, "." or empty and "bin" or "./bin", would find something to start.
    for (const char* name : {"evil", "bin/evil"}) {
        std::filesystem::create_directories((folder / name).parent_path());
        test::writeFile(folder / name, "#!/bin/sh\nexit 0\n");
        ::chmod((folder / name).c_str(), 0755);
    }
    const test::ScopedEnv pathVariable("PATH", std::nullopt);
    const auto savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::string paths[] = {
        "/nonexistent::/also-nonexistent",
        ":/nonexistent",
        "/nonexistent:",
        ".",
        "./bin",
        "bin",
        "",
        ":",
    };
    for (const auto& path : paths) {
        pathVariable.set(path);
        EXPECT_THROW(resolveCommandLine("evil"), platform::StartError) << "PATH=" << path;
    }
    // The empty entry in the middle comes before the absolute one and would give the copy directly
    // in the folder. Expecting the path under "bin" shows which entry was used.
    pathVariable.set("/nonexistent::" + (folder / "bin").string());
    EXPECT_EQ(resolveCommandLine("evil"), Words{(folder / "bin/evil").string()})
        << "the absolute entries still count";
    std::filesystem::current_path(savedFolder);
}

}  // namespace
}  // namespace orvanto::posix
