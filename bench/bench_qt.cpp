// SPDX-License-Identifier: MIT
// The first opening of the settings window on the real Qt widgets (offscreen), as the store
// grows: reading nothing anew, it sorts the entries and fills the list box.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>

#include "posix/filestore.h"
#include "posix/icutext.h"
#include "posix/posixstarter.h"
#include "posix/regfile.h"
#include "qt/qttoolkit.h"
#include "qt/qttray.h"
#include "settings/settingswindow.h"
#include "store/entrystore.h"
#include "support/saves.h"
#include "support/tempfolder.h"
#include "tray/traywindow.h"

namespace orvanto {
namespace {

void FirstSettings(benchmark::State& state) {
    posix::IcuText text;
    test::TempFolder folder(ORVANTO_BENCH_SCRATCH);
    {
        EntryTable table(text);
        std::vector<std::string> rows;
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            rows.push_back("Program number " + std::to_string(i));
            table.add(rows.back(),
                      "/usr/bin/program-" + std::to_string(i) + " --with 'an argument'");
        }
        posix::FileSettingsStore store(folder / "settings.ini", text);
        test::saveTable(store, table, text);
    }
    posix::PosixStarter starter;
    posix::RegFile machine(folder / "machine.reg", text);
    qt::QtToolkit toolkit;
    qt::QtTray tray;
    for (auto _ : state) {
        posix::FileSettingsStore store(folder / "settings.ini", text);
        TrayWindow form({toolkit, tray, store, starter, text, machine});
        form.load();
        const auto start = std::chrono::steady_clock::now();
        form.openSettings();
        QApplication::processEvents();  // the window is laid out and painted
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        form.exit();
    }
}
BENCHMARK(FirstSettings)
    ->Arg(53)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvanto

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
