// SPDX-License-Identifier: MIT
// The Linux program: the tray launcher on Qt Widgets. Its arguments are the same as on Windows
// (see tray/startrequest.h); Qt's own are not taken.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "posix/filestore.h"
#include "posix/icutext.h"
#include "posix/posixsingleinstance.h"
#include "posix/posixstarter.h"
#include "posix/regfile.h"
#include "productinfo.h"
#include "qt/programicons.h"
#include "qt/qtdisplay.h"
#include "qt/qtreadablewatch.h"
#include "qt/qtstarter.h"
#include "qt/qttoolkit.h"
#include "qt/qttray.h"
#include "tray/startrequest.h"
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

// Said when --menu asks on Wayland, where a program may not open a popup menu without the user's
// click: the settings window opens instead.
constexpr const char* kNoMenuWithoutClick =
    "orvanto: on Wayland a program may not open its menu without your click; the settings window "
    "opens instead.";

bool runsOnWayland(int argc, char* argv[]) {
    const QGuiApplication probe(argc, argv);
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

int main(int argc, char* argv[]) {
    using orvanto::platform::HandOver;
    const orvanto::StartRequest request = orvanto::parseStartArguments(
        std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (request.action) {
        case orvanto::StartRequest::Action::Print:
            std::fputs(request.text.c_str(), stdout);
            return request.status;
        case orvanto::StartRequest::Action::Fail:
            std::fputs(request.text.c_str(), stderr);
            return request.status;
        case orvanto::StartRequest::Action::Run:
            break;
    }
    const auto display = orvanto::qt::checkDisplay();
    if (display.problem) {  // Qt would abort with a longer story
        std::fprintf(stderr, "orvanto: %s\n", display.problem->c_str());
        return 1;
    }
    // Qt's own arguments choose X11 where the Wayland display named is dead: the programs we
    // start keep the environment as it is. Ours are not Qt's.
    std::vector<char*> arguments(argv, argv + (argc > 0 ? 1 : 0));
    char platformOption[] = "-platform";
    char x11Platform[] = "xcb";
    if (display.useX11) arguments.insert(arguments.end(), {platformOption, x11Platform});
    argc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();

    // Asked for the menu, this copy sees where Qt runs as the running copy does, from the same
    // session's environment: on Wayland it asks for the settings window instead, and says why.
    HandOver handOver = request.handOver;
    if (handOver == HandOver::OpenMenu && runsOnWayland(argc, argv)) {
        std::fprintf(stderr, "%s\n", kNoMenuWithoutClick);
        handOver = HandOver::ShowSettings;
    }

    // A copy already running in this session takes over: it shows its settings window, or opens
    // its menu. One that does not answer is not run beside.
    orvanto::posix::PosixSingleInstance instance(orvanto::qt::readableWatch());
    if (!instance.claim(handOver)) {
        return instance.failure().empty() ? 0 : tellWhyNotStarted(argc, argv, instance.failure());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(orvanto::product::kTitle));
    QApplication::setQuitOnLastWindowClosed(false);  // the windows' own lifetime decides

    orvanto::posix::IcuText text;
    orvanto::posix::FileSettingsStore store(orvanto::posix::FileSettingsStore::defaultPath(), text);
    orvanto::posix::reapChildrenAutomatically();  // before any program is started
    orvanto::posix::PosixStarter processes;
    orvanto::posix::RegFile machine(text);
    orvanto::qt::QtStarter starter(processes);
    orvanto::qt::ProgramIcons icons;
    orvanto::qt::MenuAnchor anchor;
    orvanto::qt::QtToolkit toolkit(&icons, &anchor);
    orvanto::qt::QtTray tray(&icons, &anchor);

    orvanto::TrayWindow trayWindow({toolkit, tray, store, starter, text, machine});
    trayWindow.setReleaseClaim([&instance] { instance.release(); });
    trayWindow.load();
    // A later copy asked Qt in its own environment, which may differ: this copy's platform is the
    // one that counts.
    const bool onWayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    instance.setHandOverHandler([&trayWindow, onWayland](HandOver asked) {
        if (asked == HandOver::OpenMenu && onWayland) {
            std::fprintf(stderr, "%s\n", kNoMenuWithoutClick);
            asked = HandOver::ShowSettings;
        }
        trayWindow.secondCopyStarted(asked);
    });
    // Asked for by an argument, with no copy running: done here once the event loop runs.
    if (request.askedFor) {
        QTimer::singleShot(0, &app,
                           [&trayWindow, handOver] { trayWindow.secondCopyStarted(handOver); });
    }
    // The installed applications' icons are read once the icon is up and the start is over.
    QTimer::singleShot(1000, &app, [&icons] { icons.startReading(); });
    const int status = QApplication::exec();
    instance.setHandOverHandler(nullptr);  // its notifier goes while the application lives
    return status;
}
