// SPDX-License-Identifier: MIT
// The Windows program: the tray launcher on plain Win32. Its arguments are the same as on Linux
// (see tray/startrequest.h).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <string_view>
#include <vector>

#include "productinfo.h"
#include "tray/startrequest.h"
#include "tray/traywindow.h"
#include "win32/mainwindow.h"
#include "win32/regstore.h"
#include "win32/utf.h"
#include "win32/winmachinesettings.h"
#include "win32/winsingleinstance.h"
#include "win32/winstarter.h"
#include "win32/wintext.h"
#include "win32/wintoolkit.h"
#include "win32/wintray.h"

namespace {

// The arguments, the program's name left out, as UTF-8.
std::vector<std::string> arguments() {
    std::vector<std::string> given;
    int count = 0;
    if (wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) given.push_back(orvanto::win32::narrow(list[i]));
        LocalFree(list);
    }
    return given;
}

// Writes `text` to `handle`, a console or anything else (a pipe, a file); false when it cannot.
bool writeTo(HANDLE handle, const std::string& text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = orvanto::win32::widen(text);
        return WriteConsoleW(handle, wide.c_str(), static_cast<DWORD>(wide.size()), &written,
                             nullptr) != 0;
    }
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

// Writes `text` where the user who started the program reads it: the standard handle when the
// program was given one (a pipe, a file), else the console of the program that started this
// one; started from neither (from Explorer or a shortcut), it shows the text in a box.
void tell(const std::string& text, bool error) {
    if (writeTo(GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), text)) return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // The console's prompt came back as the program started: the text begins a line.
        const bool written = writeTo(console, "\r\n" + text);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        if (written) return;
    }
    MessageBoxW(nullptr, orvanto::win32::widen(text).c_str(),
                orvanto::win32::widen(orvanto::product::kTitle).c_str(),
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const std::vector<std::string> given = arguments();
    const orvanto::StartRequest request =
        orvanto::parseStartArguments(std::vector<std::string_view>(given.begin(), given.end()));
    if (request.action != orvanto::StartRequest::Action::Run) {
        tell(request.text, request.action == orvanto::StartRequest::Action::Fail);
        return request.status;
    }

    // A copy already running in this session takes over: it shows its settings window, or opens
    // its menu. One that does not answer is said, and this copy ends without an icon.
    orvanto::win32::WinSingleInstance running;
    if (!running.claim(request.handOver)) {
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
    running.setHandOverHandler(
        [&trayWindow](orvanto::platform::HandOver asked) { trayWindow.secondCopyStarted(asked); });
    window.onEndRequested = [&trayWindow] { trayWindow.endRequested(); };
    trayWindow.load();
    // Asked for by an argument, with no copy running: done as a hand-over once the loop runs.
    if (request.askedFor) {
        PostMessageW(window.hwnd(),
                     RegisterWindowMessageW(orvanto::win32::MainWindow::kSecondCopyMessage),
                     request.handOver == orvanto::platform::HandOver::OpenMenu
                         ? orvanto::win32::MainWindow::kOpenMenu
                         : orvanto::win32::MainWindow::kHandOver,
                     0);
    }

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (orvanto::win32::WinToolkit::dialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
