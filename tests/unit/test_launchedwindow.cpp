// SPDX-License-Identifier: MIT
// Telling a launched program's first window from other programs' windows, and the startup
// messages the desktop hears, without a window system.
#include <gtest/gtest.h>

#include <map>

#include "posix/launchedwindow.h"
#include "posix/startupnotification.h"

namespace orvanto::posix {
namespace {

TEST(ProcessStat, ParentAndSessionComeAfterTheNameWhateverItHolds) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> parent, session;
    };
    const Case cases[] = {
        {"4242 (xmessage) S 4200 4242 4242 0 -1 4194560 161 0 0 0", 4200, 4242},
        {"7 (a) b) (c) R 1 7 9 0", 1, 9},       // a name with parentheses and blanks
        {"7 (x) S 1 7 9", 1, 9},                // the line ends after the session
        {"7 (x) S 1 7", std::nullopt, {}},      // no session
        {"7 (x) S -1 7 9", std::nullopt, {}},   // no process has a negative parent
        {"7 (x)S 1 7 9", std::nullopt, {}},     // no blank after the name
        {"7 x) S 1 7 9", std::nullopt, {}},     // no opening parenthesis
        {"7 (x) S one 7 9", std::nullopt, {}},  // not a number
        {"", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto links = parseProcessStat(c.text);
        ASSERT_EQ(links.has_value(), c.parent.has_value()) << c.text;
        if (links) {
            EXPECT_EQ(links->parent, *c.parent) << c.text;
            EXPECT_EQ(links->session, *c.session) << c.text;
        }
    }
}

// Processes as a table, pid -> parent and session: 100 is the launched program in its own
// session, 101 its child, 102 a grandchild that made a session of its own, 103 its child, 200 a
// process of another program, 300 a process whose parents lead round in a loop.
ProcessLookup table() {
    static const std::map<std::int64_t, ProcessLinks> processes{
        {100, {1, 100}}, {101, {100, 100}}, {102, {101, 102}}, {103, {102, 102}},
        {200, {1, 200}}, {300, {301, 300}}, {301, {300, 300}},
    };
    return [](std::int64_t pid) -> std::optional<ProcessLinks> {
        const auto found = processes.find(pid);
        if (found == processes.end()) return std::nullopt;
        return found->second;
    };
}

TEST(LaunchedWindow, ProcessesOfTheLaunchAreItsOwnItsSessionsAndItsDescendants) {
    const auto lookup = table();
    for (const std::int64_t pid : {100, 101, 102, 103}) EXPECT_TRUE(isOfLaunch(pid, 100, lookup));
    for (const std::int64_t pid : {200, 300, 999, 0, -1}) {
        EXPECT_FALSE(isOfLaunch(pid, 100, lookup)) << pid;
    }
    EXPECT_FALSE(isOfLaunch(100, 101, lookup));  // a parent is not its child's
}

TEST(LaunchedWindow, AWindowIsTheLaunchsByItsIdThenItsProcessThenItsClass) {
    const Launch launch{"orvanto-1-1_TIME5", 100, "xmessage"};
    const auto lookup = table();
    struct Case {
        const char* what;
        WindowFacts window;
        WindowMatch wanted;
    };
    const Case cases[] = {
        {"its startup id", {"orvanto-1-1_TIME5", 200, "other", "Other"}, WindowMatch::StartupId},
        {"another launch's id",
         {"orvanto-1-2_TIME5", 100, "xmessage", "Xmessage"},
         WindowMatch::Other},
        {"an empty id says nothing", {"", 101, "x", "X"}, WindowMatch::Process},
        {"a descendant's process", {std::nullopt, 103, "x", "X"}, WindowMatch::Process},
        {"another program's process",
         {std::nullopt, 200, "xmessage", "Xmessage"},
         WindowMatch::Other},
        {"nothing but its class",
         {std::nullopt, std::nullopt, "xmessage", "Xmessage"},
         WindowMatch::Class},
        {"its class in another case",
         {std::nullopt, std::nullopt, "XMESSAGE", "Foo"},
         WindowMatch::Class},
        {"another class", {std::nullopt, std::nullopt, "xmessage2", "Xterm"}, WindowMatch::Other},
        {"nothing at all", {}, WindowMatch::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchWindow(c.window, launch, lookup), c.wanted) << c.what;
    // A launch whose program has no name takes no window by its class.
    EXPECT_EQ(matchWindow({std::nullopt, std::nullopt, "", ""}, {"id", 100, ""}, lookup),
              WindowMatch::Other);
}

TEST(LaunchedWindow, AWindowClassIsItsInstanceThenItsClassEachEndedByANul) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view property;
        const char* instance;
        const char* className;
    } cases[] = {
        {"xterm\0XTerm\0"sv, "xterm", "XTerm"},
        {"xterm\0XTerm"sv, "xterm", "XTerm"},  // the last NUL left out
        {"xterm"sv, "xterm", ""},
        {""sv, "", ""},
        {"\0XTerm\0"sv, "", "XTerm"},
        {"a\0b\0c\0"sv, "a", "b"},  // what follows the two names is not read
    };
    for (const auto& c : cases) {
        WindowFacts window;
        window.className = "from before";
        readWindowClass(c.property, window);
        EXPECT_EQ(window.instanceName, c.instance) << c.property;
        EXPECT_EQ(window.className, c.className) << c.property;
    }
}

TEST(StartupNotification, IdsAndMessagesAreFormedAsDesktopsReadThem) {
    EXPECT_EQ(startupId(4242, 3, 123456), "orvanto-4242-3_TIME123456");
    EXPECT_EQ(startupMessage("remove", {{"ID", "orvanto-1-1_TIME0"}}),
              "remove: ID=orvanto-1-1_TIME0");
    EXPECT_EQ(startupMessage("new", {{"ID", "a"}, {"NAME", "My \"big\" tool\\"}, {"BIN", ""}}),
              "new: ID=a NAME=\"My \\\"big\\\" tool\\\\\" BIN=\"\"");
}

TEST(StartupNotification, PiecesAreTwentyBytesAndEndWithTheNul) {
    for (const std::size_t length : {0, 1, 19, 20, 21, 39, 40, 200}) {
        const std::string message(length, 'm');
        const auto pieces = startupMessagePieces(message);
        ASSERT_EQ(pieces.size(), length / 20 + 1) << length;  // the NUL is always carried
        std::string joined;
        for (const auto& piece : pieces) joined.append(piece.data(), piece.size());
        EXPECT_EQ(joined.substr(0, length), message);
        EXPECT_EQ(joined.find_first_not_of('\0', length), std::string::npos) << length;
    }
}

}  // namespace
}  // namespace orvanto::posix
