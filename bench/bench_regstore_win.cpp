// SPDX-License-Identifier: MIT
// What "Close" costs the Windows store under the real registry: the entries written (only what
// changed) and read back for the menu, with 10,000 entries, without an edit and with one. Prints
// one line of figures, in milliseconds, for scripts/bench; judges nothing.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/entrystore.h"
#include "support/saves.h"
#include "win32/regstore.h"
#include "win32/wintext.h"

namespace {

constexpr wchar_t kOurs[] = L"Software\\VB and VBA Program Settings\\Orvanto";
constexpr int kEntries = 10000;

double nowMs() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main() {
    using namespace orvanto;
    RegDeleteTreeW(HKEY_CURRENT_USER, kOurs);
    win32::WinText text;
    std::vector<std::string> rows;
    {
        EntryTable table(text);
        for (int i = 0; i < kEntries; ++i) {
            rows.push_back("Entry " + std::to_string(i));
            table.add(rows.back(), "C:\\Programs\\tool" + std::to_string(i) + ".exe --flag");
        }
        win32::RegistrySettingsStore seed;
        if (!test::saveTable(seed, table, text).saved()) return 1;
    }
    win32::RegistrySettingsStore store;
    EntryTable table(text);
    auto read = [&] { readEntries(store, table, [](const std::string&, std::size_t) {}); };
    read();
    // "Close" without an edit, then after changing one command line: the save, then the re-read
    // that rebuilds the menu.
    EntryChanges changes(text);
    double start = nowMs();
    if (!saveEntries(store, table, changes, text).saved()) return 1;
    const double writeUnchanged = nowMs() - start;
    read();
    const double closeUnchanged = nowMs() - start;

    table.remove("Entry 5000");
    table.add("Entry 5000", "C:\\Programs\\changed.exe");
    changes.setPath("Entry 5000");
    start = nowMs();
    if (!saveEntries(store, table, changes, text).saved()) return 1;
    const double writeOne = nowMs() - start;
    read();
    const double closeOne = nowMs() - start;
    RegDeleteTreeW(HKEY_CURRENT_USER, kOurs);
    std::printf(
        "regstore write_unchanged_ms=%.2f close_unchanged_ms=%.2f write_one_ms=%.2f "
        "close_one_ms=%.2f\n",
        writeUnchanged, closeUnchanged, writeOne, closeOne);
    return 0;
}
