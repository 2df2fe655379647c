// SPDX-License-Identifier: MIT
// Looks at and drives a running orvanto.exe for the installer's tests, with posted messages as
// the shell would send them.
//
// usage: runningcopy wait     waits until the program's hidden main window is there
//        runningcopy menu     opens its tray menu, which keeps it busy until the menu closes
//        runningcopy escape   closes the open menu
// Exits 0 when done, 1 when it could not be.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string_view>

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

HWND trayWindow() {
    return FindWindowW(L"OrvantoForm1", L"Form1");
}

HWND visibleMenu() {
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu != nullptr && IsWindowVisible(menu) ? menu : nullptr;
}

int failed(const char* what) {
    std::printf("runningcopy: %s\n", what);
    return 1;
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
    std::puts("usage: runningcopy wait|menu|escape");
    return 2;
}
