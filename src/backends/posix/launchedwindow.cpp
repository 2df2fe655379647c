// SPDX-License-Identifier: MIT
#include "posix/launchedwindow.h"

#include <algorithm>
#include <charconv>

#include "posix/regularfile.h"

namespace orvanto::posix {

namespace {

// A /proc/<pid>/stat line is some 300 bytes; a name holds at most 64.
constexpr std::size_t kStatLimit = 4096;
// Chains of parents deeper than this are not followed: no launcher's wrappers go that deep.
constexpr int kParentSteps = 32;

// Takes the next number off the front of `text`, so repeated calls read successive fields: "12 7"
// gives 12 and leaves " 7".
std::optional<std::int64_t> number(std::string_view& text) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Fails both on text that is no number and on one too large for 64 bits.
    if (error != std::errc() || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

bool sameAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<ProcessLinks> parseProcessStat(std::string_view stat) {
    // "pid (name) state ppid pgrp session ..."; the name ends at the last parenthesis.
    const auto nameEnd = stat.rfind(')');
    // npos is larger than any position, so a missing "(" is refused here too. Searching from the
    // end copes with a name such as "a) b".
    if (nameEnd == std::string_view::npos || stat.find('(') > nameEnd) return std::nullopt;
    std::string_view rest = stat.substr(nameEnd + 1);
    if (!rest.starts_with(' ')) return std::nullopt;
    rest.remove_prefix(1);
    const auto stateEnd = rest.find(' ');
    if (stateEnd == 0 || stateEnd == std::string_view::npos) return std::nullopt;
    // The state is skipped unread; the blank left in front of the parent is skipped by number().
    rest.remove_prefix(stateEnd);
    const auto parent = number(rest);
    // The group is read only to reach the session behind it. Each step needs the one before, so a
    // session implies a parent.
    const auto group = parent ? number(rest) : std::nullopt;
    const auto session = group ? number(rest) : std::nullopt;
    if (!session || *parent < 0 || *session < 0) return std::nullopt;
    return ProcessLinks{*parent, *session};
}

std::optional<ProcessLinks> readProcessLinks(std::int64_t pid) {
    if (pid <= 0) return std::nullopt;
    const auto file =
        readRegularFile(("/proc/" + std::to_string(pid) + "/stat").c_str(), kStatLimit);
    if (file.status != FileContent::Status::Read) return std::nullopt;
    return parseProcessStat(file.bytes);
}

bool isOfLaunch(std::int64_t pid, std::int64_t launched, const ProcessLookup& lookup) {
    if (pid <= 0 || launched <= 0) return false;
    if (pid == launched) return true;
    std::int64_t at = pid;
    // Climbs from the window's process to its ancestors. With 100 launched, 120 its child and 140
    // the child of 120, the first step finds parent 120 and the second finds 100.
    for (int step = 0; step < kParentSteps; ++step) {
        const auto links = lookup(at);
        if (!links) return false;
        // A process keeps its session when its parent ends, so the session can still link it to
        // the launch after the chain of parents is broken.
        if (links->session == launched || links->parent == launched) return true;
        if (links->parent <= 1 || links->parent == at) return false;  // init, or a broken chain
        at = links->parent;
    }
    return false;
}

void readWindowClass(std::string_view property, WindowFacts& window) {
    const auto end = std::min(property.find('\0'), property.size());
    window.instanceName = property.substr(0, end);
    // Cleared first, so that a property without a second part leaves no class from an earlier
    // read.
    window.className.clear();
    if (end < property.size()) {
        const auto rest = property.substr(end + 1);
        window.className = rest.substr(0, std::min(rest.find('\0'), rest.size()));
    }
}

WindowMatch matchWindow(const WindowFacts& window, const Launch& launch,
                        const ProcessLookup& lookup) {
    // The strongest evidence present decides alone: a startup id that differs gives Other, even if
    // the process or class would match. An empty id counts as none.
    if (window.startupId && !window.startupId->empty()) {
        return *window.startupId == launch.startupId ? WindowMatch::StartupId : WindowMatch::Other;
    }
    // A known process outside the launch is likewise final; names are compared only when there is
    // no pid.
    if (window.pid) {
        return isOfLaunch(*window.pid, launch.pid, lookup) ? WindowMatch::Process
                                                           : WindowMatch::Other;
    }
    const std::string_view program = launch.programName;
    // An empty program name must not match, or it would equal the empty names of a window without
    // a class.
    if (!program.empty() &&
        (sameAsciiCase(window.instanceName, program) || sameAsciiCase(window.className, program))) {
        return WindowMatch::Class;
    }
    return WindowMatch::Other;
}

}  // namespace orvanto::posix
