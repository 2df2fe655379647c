// SPDX-License-Identifier: MIT
// The two sets of entries that the store saver alternates between.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace orvanto::test {

using EntrySet = std::vector<std::pair<std::string, std::string>>;

// Builds both sets once, on the first call, and returns a reference that stays valid until the
// program exits. `which` must be 0 or 1, since the index is not checked. No name occurs in both
// sets, so entries left over from the other set stand out.
inline const EntrySet& savedSet(unsigned which) {
    static const std::array<EntrySet, 2> sets = [] {
        EntrySet a;
        EntrySet b;
        for (int i = 0; i < 400; ++i) {
            const std::string n = std::to_string(i);
            a.emplace_back("Entry " + n,
                           "/usr/bin/program-a-" + n + " --option " + std::string(80, 'a'));
            b.emplace_back("Other " + n,
                           "/opt/program-b-" + n + " \"quoted arg\" " + std::string(90, 'b'));
        }
        return std::array<EntrySet, 2>{a, b};
    }();
    return sets[which];
}

}  // namespace orvanto::test
