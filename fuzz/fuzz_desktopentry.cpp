// SPDX-License-Identifier: MIT
// The desktop entry reader on any bytes, in a few locales: it never crashes, and an entry it
// returns starts a program.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "posix/desktopentry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const char* locale : {"", "de_AT.UTF-8", "sr_RS@latin", "C"}) {
        const auto entry = orvanto::posix::readDesktopEntry(input, locale);
        if (entry && (entry->command.empty() || entry->command.front().empty())) std::abort();
    }
    return 0;
}
