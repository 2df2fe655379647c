// SPDX-License-Identifier: MIT
// Saves the entry store in a loop, switching between two known sets of entries, until killed.
// The crash-safety tests kill it at random moments and check what is left on disk. With
// "--report", it writes the number of each save to standard output once that save is committed,
// so that a test knows which set the file must hold and how long a save takes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "posix/filestore.h"
#include "posix/icutext.h"
#include "savedsets.h"
#include "store/entrystore.h"

int main(int argc, char* argv[]) {
    const bool report = argc == 3 && std::strcmp(argv[2], "--report") == 0;
    if (argc != 2 && !report) {
        std::fputs("usage: storesaver FILE [--report]\n", stderr);
        return 2;
    }
    orvanto::posix::IcuText text;
    orvanto::posix::FileSettingsStore store(argv[1], text);
    for (unsigned round = 0;; ++round) {
        const auto& set = orvanto::test::savedSet(round % 2);
        orvanto::EntryTable table(text);
        // This set replaces the other one whole: its names are added, the other's deleted.
        orvanto::EntryChanges changes(text);
        for (const auto& [name, path] : orvanto::test::savedSet((round + 1) % 2)) {
            changes.remove(name);
        }
        for (const auto& [name, path] : set) {
            table.add(name, path);
            changes.setPath(name);
        }
        auto result = orvanto::saveEntries(store, table, changes, text);
        // Another saver holds the file: this one waits its turn, as a patient program would.
        while (result.status ==
               orvanto::platform::SettingsStore::SaveResult::Status::HeldByAnother) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            result = orvanto::saveEntries(store, table, changes, text);
        }
        if (!result.saved()) {
            return 1;
        }
        if (report) {
            const std::string line = std::to_string(round) + "\n";
            if (::write(STDOUT_FILENO, line.data(), line.size()) !=
                static_cast<ssize_t>(line.size())) {
                return 1;
            }
        }
    }
}
