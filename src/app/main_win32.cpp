// SPDX-License-Identifier: MIT
// The Windows program: the tray launcher on plain Win32. It takes no arguments of its own.
#include <windows.h>

#include "platform/win32/mainwindow.h"
#include "platform/win32/regstore.h"
#include "platform/win32/utf.h"
#include "platform/win32/winmachinesettings.h"
#include "platform/win32/winsingleinstance.h"
#include "platform/win32/winstarter.h"
#include "platform/win32/wintext.h"
#include "platform/win32/wintoolkit.h"
#include "platform/win32/wintray.h"
#include "productinfo.h"
#include "tray/traywindow.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // A copy already running in this session takes over: it shows its settings window. One that
    // does not answer is said, and this copy ends without an icon.
    orvanto::win32::WinSingleInstance running;
    if (!running.claim()) {
        if (running.handedOver()) return 0;
        MessageBoxW(nullptr, orvanto::win32::widen(running.kNotAnswering).c_str(),
                    orvanto::win32::widen(orvanto::product::kTitle).c_str(), MB_OK | MB_ICONERROR);
        return 1;
    }

    orvanto::win32::WinText text;
    orvanto::win32::RegistrySettingsStore store;
    orvanto::win32::WinStarter starter;
    orvanto::win32::WinMachineSettings machine;
    auto* icon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    orvanto::win32::MainWindow window(icon);
    orvanto::win32::WinToolkit toolkit(window);
    orvanto::win32::WinTray tray(window);

    orvanto::TrayWindow trayWindow({toolkit, tray, store, starter, text, machine});
    // "Exit" and the installer's end request give up the claim as the icon goes, so that a new
    // start gets its own icon even while this copy's About window keeps the process alive.
    trayWindow.setReleaseClaim([&running] { running.release(); });
    // Published and listening before the start-up, whose box may already wait for the user.
    running.attach(window);
    running.setHandOverHandler([&trayWindow] { trayWindow.secondCopyStarted(); });
    window.onEndRequested = [&trayWindow] { trayWindow.endRequested(); };
    trayWindow.load();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (orvanto::win32::WinToolkit::dialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
