// SPDX-License-Identifier: MIT
// Looks at and drives a running orvanto.exe for the installer's tests, with posted messages as
// the shell would send them, and plays a program that only looks like it.
//
// usage: runningcopy wait      waits until the running copy has published its hidden main window
//        runningcopy menu      opens its tray menu, which keeps it busy until the menu closes
//        runningcopy escape    closes the open menu
//        runningcopy impostor  shows a window of its own with the running copy's class and
//                              caption, and runs until `runningcopy unmask` (at most 5 minutes)
//        runningcopy masked    waits until FindWindow returns the impostor, not the running copy
//        runningcopy unmask    ends the impostor
// Exits 0 when done, 1 when it could not be.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string_view>

#include "win32/mainwindow.h"
#include "win32/winsingleinstance.h"

namespace {

constexpr wchar_t kUnmask[] = L"Local\\OrvantoTest.Unmask";

bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

HWND trayWindow() {
    return orvanto::win32::publishedRunningCopy();
}

HWND visibleMenu() {
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu != nullptr && IsWindowVisible(menu) ? menu : nullptr;
}

int failed(const char* what) {
    std::printf("runningcopy: %s\n", what);
    return 1;
}

// A window of this program with the class and caption of the running copy's, newer than it, so
// that FindWindow returns this one. It answers every message as an idle window does.
int impostor() {
    HANDLE unmask = CreateEventW(nullptr, TRUE, FALSE, kUnmask);
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = orvanto::win32::MainWindow::kClassName;
    if (unmask == nullptr || RegisterClassW(&type) == 0) return failed("cannot make the impostor");
    HWND window =
        CreateWindowExW(WS_EX_TOOLWINDOW, type.lpszClassName, L"Form1", WS_OVERLAPPED | WS_CAPTION,
                        0, 0, 100, 100, nullptr, nullptr, type.hInstance, nullptr);
    if (window == nullptr) return failed("cannot make the impostor's window");
    const ULONGLONG until = GetTickCount64() + 5 * 60 * 1000;
    while (GetTickCount64() < until) {
        if (MsgWaitForMultipleObjects(1, &unmask, FALSE, 1000, QS_ALLINPUT) == WAIT_OBJECT_0) {
            break;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    DestroyWindow(window);
    CloseHandle(unmask);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    const std::wstring_view verb = argc == 2 ? argv[1] : L"";
    if (verb == L"wait") {
        return waitFor([] { return trayWindow() != nullptr; }) ? 0 : failed("no running copy");
    }
    if (verb == L"menu") {
        HWND window = trayWindow();
        if (window == nullptr) return failed("no running copy");
        PostMessageW(window, WM_MOUSEMOVE, 1, WM_RBUTTONUP);  // the tray icon's callback
        return waitFor([] { return visibleMenu() != nullptr; }) ? 0 : failed("no menu opened");
    }
    if (verb == L"escape") {
        HWND menu = visibleMenu();
        if (menu == nullptr) return failed("no menu is open");
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(menu, WM_KEYUP, VK_ESCAPE, 0xC0000000);
        return waitFor([] { return visibleMenu() == nullptr; }) ? 0 : failed("the menu stayed");
    }
    if (verb == L"impostor") return impostor();
    if (verb == L"masked") {
        // Started beside this, the impostor may take as long to come as a busy machine needs.
        const bool masked = waitFor(
            [] {
                HWND first = FindWindowW(orvanto::win32::MainWindow::kClassName, L"Form1");
                return first != nullptr && first != trayWindow();
            },
            30000);
        return masked ? 0 : failed("FindWindow does not return the impostor");
    }
    if (verb == L"unmask") {
        HANDLE unmask = OpenEventW(EVENT_MODIFY_STATE, FALSE, kUnmask);
        if (unmask == nullptr) return failed("no impostor runs");
        SetEvent(unmask);
        CloseHandle(unmask);
        return 0;
    }
    std::puts("usage: runningcopy wait|menu|escape|impostor|masked|unmask");
    return 2;
}
