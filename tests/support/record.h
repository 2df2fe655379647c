// SPDX-License-Identifier: MIT
// What the record-args helpers wrote: one "name=value" line per fact, "arg" once per argument.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace orvanto::test {

struct Record {
    std::vector<std::string> args;
    std::map<std::string, std::string> facts;
};

// Waits up to fifteen seconds for `file` to appear and reads it; empty when it never did. The
// limit is wide because a program started under Wine on a busy machine (a first start in a new
// prefix, builds beside it) has taken more than five. The helpers write a record under another
// name and rename it, so a record that opens is whole; but under Wine the renaming program still
// holds the file for a moment after the rename, and an open then fails with a sharing
// violation. Reading is tried again until the record opens, within the same limit.
inline Record waitForRecord(const std::filesystem::path& file) {
    Record record;
    for (int i = 0; i < 1500; ++i) {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            for (std::string line; std::getline(in, line);) {
                const auto eq = line.find('=');
                if (line.compare(0, eq, "arg") == 0) {
                    record.args.push_back(line.substr(eq + 1));
                } else {
                    record.facts[line.substr(0, eq)] = line.substr(eq + 1);
                }
            }
            return record;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return record;
}

}  // namespace orvanto::test
