// SPDX-License-Identifier: MIT
// The Exec value's reader on any bytes: it never crashes, and the arguments it returns, each
// quoted back as the desktop entry format quotes, read as the same arguments again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "posix/desktopentry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto arguments = orvanto::posix::execArguments(input);
    if (!arguments) return 0;
    if (arguments->empty() || arguments->front().empty()) std::abort();
    std::string quoted;
    for (const auto& argument : *arguments) {
        quoted += " \"";
        for (const char c : argument) {
            if (std::string_view("\"`$\\").find(c) != std::string_view::npos) quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    const auto again = orvanto::posix::execArguments(quoted);
    if (!again || *again != *arguments) std::abort();
    return 0;
}
