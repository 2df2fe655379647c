// SPDX-License-Identifier: MIT
// What other programs write that a launch reads: a /proc/<pid>/stat line (a process's name is
// its own to choose), a window's startup id and its WM_CLASS property's bytes. Any bytes give an
// answer, a parsed line's numbers are never negative, and a window that names another startup id is
// never the launch's.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "posix/launchedwindow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    using namespace orvanto::posix;
    if (const auto links = parseProcessStat(input)) {
        if (links->parent < 0 || links->session < 0) std::abort();
    }
    // The bytes, cut at NULs, as a window's startup id, instance and class names; every process
    // a window names has the parsed line's links.
    const auto first = input.find('\0');
    const auto second = first == std::string_view::npos ? first : input.find('\0', first + 1);
    WindowFacts window;
    if (first != std::string_view::npos) window.startupId = std::string(input.substr(0, first));
    window.instanceName = first == std::string_view::npos
                              ? std::string(input)
                              : std::string(input.substr(first + 1, second - first - 1));
    if (second != std::string_view::npos) window.className = std::string(input.substr(second + 1));
    if (size > 0 && data[0] % 2 == 0) window.pid = data[0];
    // The bytes as a WM_CLASS property: two names without a NUL, together no longer than it.
    WindowFacts named;
    readWindowClass(input, named);
    if (named.instanceName.find('\0') != std::string::npos ||
        named.className.find('\0') != std::string::npos ||
        named.instanceName.size() + named.className.size() > size) {
        std::abort();
    }
    const Launch launch{"orvanto-1-1_TIME0", 100, "xmessage"};
    const auto lookup = [&](std::int64_t) { return parseProcessStat(input); };
    const auto match = matchWindow(window, launch, lookup);
    if (window.startupId && !window.startupId->empty() && *window.startupId != launch.startupId &&
        match != WindowMatch::Other) {
        std::abort();
    }
    return 0;
}
