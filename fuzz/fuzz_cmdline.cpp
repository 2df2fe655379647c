// SPDX-License-Identifier: MIT
// The command-line splitter on any bytes: it never crashes, and words it returns, quoted back
// with single quotes, split into the same words again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "posix/commandline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto words = orvanto::posix::splitCommandLine(input);
    if (!words) return 0;
    std::string quoted;
    for (const auto& word : *words) {
        quoted += " '";
        for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += '\'';
    }
    const auto again = orvanto::posix::splitCommandLine(quoted);
    if (!again || *again != *words) std::abort();
    return 0;
}
