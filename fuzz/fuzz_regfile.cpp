// SPDX-License-Identifier: MIT
// The ".reg" reader on any bytes: it never crashes, and a file it refuses holds no keys.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/posix/icutext.h"
#include "platform/posix/regfile.h"

namespace {
orvanto::posix::IcuText text;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvanto::posix::RegFileRegistry registry({}, text);
    const bool parsed = registry.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    orvanto::platform::Registry::Key key = 0;
    for (const char* name : {"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "A", ""}) {
        if (registry.open(orvanto::platform::Registry::Root::LocalMachine, name, key)) {
            if (!parsed) std::abort();
            std::vector<std::uint8_t> buffer(1024);
            std::uint32_t type = 0;
            std::uint32_t got = 0;
            if (registry.query(key, "PATH", type, buffer, got) && got > buffer.size()) std::abort();
            registry.close(key);
        }
    }
    return 0;
}
