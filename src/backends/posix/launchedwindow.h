// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvanto::posix {

// How a process hangs together with others, from the kernel's /proc/<pid>/stat.
struct ProcessLinks {
    std::int64_t parent = 0;
    std::int64_t session = 0;
};

// The links in the text of a /proc/<pid>/stat file, or nothing when it is not one. The
// process's name comes second, in parentheses, and may hold blanks and parentheses of its own.
std::optional<ProcessLinks> parseProcessStat(std::string_view stat);

// The links of process `pid` as the kernel tells them now; nothing when it is gone.
std::optional<ProcessLinks> readProcessLinks(std::int64_t pid);

using ProcessLookup = std::function<std::optional<ProcessLinks>(std::int64_t pid)>;

// Whether process `pid` is the started process `launched` or one of its descendants: the same
// process, one in its session (the starter gives each program a session of its own), or one
// whose chain of parents reaches it within a bounded number of steps.
bool isOfLaunch(std::int64_t pid, std::int64_t launched,
                const ProcessLookup& lookup = readProcessLinks);

// What a new top-level window says of who made it, as read from its properties.
struct WindowFacts {
    std::optional<std::string> startupId;  // _NET_STARTUP_ID
    std::optional<std::int64_t> pid;       // _NET_WM_PID
    std::string instanceName;              // WM_CLASS, first part
    std::string className;                 // WM_CLASS, second part
};

// Reads a WM_CLASS property's bytes, as its client wrote them, into `window`: the instance's name
// up to the first NUL, then the class's name up to the next NUL or the end. Bytes without a NUL
// are the instance's name alone.
void readWindowClass(std::string_view property, WindowFacts& window);

// A program started with a startup id, waiting for its first window.
struct Launch {
    std::string startupId;
    std::int64_t pid = 0;
    std::string programName;  // the file name of the program it runs, without its folder
};

enum class WindowMatch {
    Other,      // another program's window, or one that cannot be told apart from one
    StartupId,  // the window names the launch's startup id
    Process,    // the window's process is the launch's or one of its descendants
    Class,      // the window names neither, and its WM_CLASS is the program's name
};

// Whether `window` is the launch's, in that order of evidence. A window that names another
// startup id, or a process that is not of the launch, is never the launch's: the WM_CLASS is
// only asked of windows that say nothing of their maker, and compared without regard to ASCII
// case.
WindowMatch matchWindow(const WindowFacts& window, const Launch& launch,
                        const ProcessLookup& lookup = readProcessLinks);

}  // namespace orvanto::posix
