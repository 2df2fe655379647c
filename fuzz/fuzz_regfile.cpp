// SPDX-License-Identifier: MIT
// The ".reg" reader on any bytes: it never crashes, and a file it refuses holds no keys.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "posix/icutext.h"
#include "posix/regfile.h"

namespace {
orvanto::posix::IcuText text;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvanto::posix::RegFile registry({}, text);
    const bool parsed = registry.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "A", ""}) {
        for (const char* name : {"PATH", "MSINFO", ""}) {
            const auto text = registry.valueText(key, name);
            if (text && !parsed) std::abort();
            if (text && text->size() > 2 * 1024) std::abort();
        }
    }
    return 0;
}
