// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanto::posix {

// The pieces of freedesktop.org startup notification that need no window system: the id a
// launch hands the program in DESKTOP_STARTUP_ID (toolkits copy it to their windows'
// _NET_STARTUP_ID), and the messages that tell the desktop a launch began ("new") or is over
// ("remove"), which go to the root window as client messages of 20 bytes each.

// A launch's id: unique per launcher process and launch, with the X server time of the user's
// action that asked for it (0 where it is not known): "orvanto-<pid>-<serial>_TIME<time>".
std::string startupId(std::int64_t launcherPid, std::uint64_t serial, std::uint32_t time);

// A message such as `remove: ID=orvanto-1-1_TIME0`: the kind, then each key=value, a value
// quoted where it holds a blank, a quote or a backslash, and those escaped inside.
std::string startupMessage(std::string_view kind,
                           const std::vector<std::pair<std::string_view, std::string_view>>& keys);

// The message's bytes and its terminating NUL in the 20-byte pieces that client messages carry,
// the last one padded with NULs.
std::vector<std::array<char, 20>> startupMessagePieces(std::string_view message);

}  // namespace orvanto::posix
