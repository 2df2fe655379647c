// SPDX-License-Identifier: MIT
// Saves the entry store in a loop, switching between two known sets of entries, until killed.
// The crash-safety test kills it at random moments and checks what is left on disk.
#include <cstdio>

#include "platform/posix/filestore.h"
#include "platform/posix/icutext.h"
#include "savedsets.h"
#include "store/entrystore.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: storesaver FILE\n", stderr);
        return 2;
    }
    orvanto::posix::IcuText text;
    orvanto::posix::FileSettingsStore store(argv[1], text);
    for (unsigned round = 0;; ++round) {
        const auto& set = orvanto::test::savedSet(round % 2);
        orvanto::EntryTable table(text);
        for (const auto& [name, path] : set) {
            table.add(path, name);
        }
        std::vector<std::string> rows;
        for (const auto& entry : set) rows.push_back(entry.first);
        if (!orvanto::writeEntries(store, table, rows)) {
            return 1;
        }
    }
}
