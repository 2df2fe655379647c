// SPDX-License-Identifier: MIT
// The Linux program: the tray launcher on Qt Widgets. It takes no arguments of its own.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/filestore.h"
#include "platform/posix/icutext.h"
#include "platform/posix/posixstarter.h"
#include "platform/posix/regfile.h"
#include "platform/qt/programicons.h"
#include "platform/qt/qtdisplay.h"
#include "platform/qt/qticon.h"
#include "platform/qt/qtsingleinstance.h"
#include "platform/qt/qtstarter.h"
#include "platform/qt/qttoolkit.h"
#include "platform/qt/qttray.h"
#include "productinfo.h"
#include "tray/traywindow.h"

namespace {

// A start that neither runs nor handed over says why: on stderr, and in a box on a desktop.
int tellWhyNotStarted(int argc, char* argv[], const std::string& why) {
    std::fprintf(stderr, "orvanto: %s\n", why.c_str());
    QApplication app(argc, argv);
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("xcb")) ||
        platform.startsWith(QLatin1String("wayland"))) {
        orvanto::qt::QtToolkit().messageBox(why, orvanto::product::kTitle,
                                            orvanto::platform::MessageStyle::Critical, nullptr);
    }
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const auto display = orvanto::qt::checkDisplay();
    if (display.problem) {  // Qt would abort with a longer story
        std::fprintf(stderr, "orvanto: %s\n", display.problem->c_str());
        return 1;
    }
    // Qt's own arguments choose X11 where the Wayland display named is dead: the programs we
    // start keep the environment as it is.
    std::vector<char*> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    char x11Platform[] = "xcb";
    if (display.useX11) arguments.insert(arguments.end(), {platformOption, x11Platform});
    argc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();

    // A copy already running in this session takes over: it shows its settings window. One that
    // does not answer is not run beside.
    orvanto::qt::QtSingleInstance instance;
    if (!instance.claim()) {
        return instance.failure().empty() ? 0 : tellWhyNotStarted(argc, argv, instance.failure());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(orvanto::product::kTitle));
    QApplication::setQuitOnLastWindowClosed(false);  // the windows' own lifetime decides
    QApplication::setWindowIcon(orvanto::qt::windowIcon());

    orvanto::posix::IcuText text;
    orvanto::posix::FileSettingsStore store(orvanto::posix::FileSettingsStore::defaultPath(), text);
    orvanto::posix::reapChildrenAutomatically();  // before any program is started
    orvanto::posix::PosixStarter processes;
    orvanto::posix::RegFile machine(text);
    orvanto::qt::QtStarter starter(processes);
    orvanto::qt::ProgramIcons icons;
    orvanto::qt::QtToolkit toolkit(&icons);
    orvanto::qt::QtTray tray(&icons);

    orvanto::TrayWindow trayWindow({toolkit, tray, store, starter, text, machine});
    trayWindow.setReleaseClaim([&instance] { instance.release(); });
    trayWindow.load();
    instance.setHandOverHandler([&trayWindow] { trayWindow.secondCopyStarted(); });
    // The installed applications' icons are read once the icon is up and the start is over.
    QTimer::singleShot(1000, &app, [&icons] { icons.startReading(); });
    const int status = QApplication::exec();
    instance.setHandOverHandler(nullptr);  // its notifier goes while the application lives
    return status;
}
