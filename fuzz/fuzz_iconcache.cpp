// SPDX-License-Identifier: MIT
// The icon theme's readers on any bytes. The cache reader never crashes, ends soon whatever
// counts, offsets and chains the bytes claim, and every folder name it returns lies inside the
// bytes; the index.theme reader returns at most 4096 folders and as many inherited themes, none
// empty or with blanks around.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "posix/themeicons.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const orvanto::posix::IconCache cache(input);
    if (const auto folders = cache.folders()) {
        for (const auto folder : *folders) {
            if (folder.data() < input.data() ||
                folder.data() + folder.size() > input.data() + input.size()) {
                std::abort();
            }
        }
    }
    cache.claimedFolders();
    cache.namesAny({"editor", "a-b-c", "a-b", "a", "x"});
    cache.namesAny({std::string_view(input.data(), input.size() < 16 ? input.size() : 16)});
    const auto index = orvanto::posix::readThemeIndex(input);
    for (const auto* names : {&index.folders, &index.inherits}) {
        if (names->size() > 4096) std::abort();
        for (const auto& name : *names) {
            if (name.empty() || name.front() == ' ' || name.back() == ' ') std::abort();
        }
    }
    return 0;
}
