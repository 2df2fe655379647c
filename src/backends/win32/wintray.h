// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <optional>

#include "platform/trayservice.h"
#include "win32/mainwindow.h"

namespace orvanto::win32 {

// The version-1 NOTIFYICONDATAA record of the program's one icon (104 bytes on x64): id 1, the
// main window, WM_MOUSEMOVE as the callback message, the icon, and the tip followed by one NUL
// and blanks to the end of its field.
NOTIFYICONDATAA trayRecord(HWND window, HICON icon, const std::string& tip);

// The notification area through Shell_NotifyIconA. The icon's mouse messages arrive through the
// main window's tray callback; WM_RBUTTONUP asks for the menu.
// When Explorer restarts and broadcasts "TaskbarCreated", the icon is added again. A shell that
// refuses the icon without restarting later (too busy to answer in time at sign-in, or Wine's
// explorer, which broadcasts nothing) is asked again every `retryMs` until it takes the icon.
class WinTray final : public platform::TrayService {
public:
    // Shell_NotifyIconA, or a stand-in for tests.
    using NotifyIcon = std::function<bool(DWORD message, NOTIFYICONDATAA& record)>;
    static bool shellNotifyIcon(DWORD message, NOTIFYICONDATAA& record);

    explicit WinTray(MainWindow& window, NotifyIcon notify = shellNotifyIcon, UINT retryMs = 1000);
    ~WinTray() override;

    bool show(const std::string& tip) override;
    // Windows always has a notification area: Explorer's taskbar holds it, and when Explorer
    // starts again its "TaskbarCreated" brings the icon back. A shell without one is not met in
    // practice, so the program never says that the icon cannot be seen.
    bool hostSeen() override { return true; }
    bool remove() override;
    void setMenuRequestHandler(MenuRequestHandler handler) override;
    // The shell never shows an icon's menu itself: the popup at the pointer is the only one.
    void setMenu(const std::vector<platform::MenuItem>&) override {}
    void setMenuChoiceHandler(MenuChoiceHandler) override {}

private:
    // Adds the icon; while the shell refuses it, the retry timer runs.
    bool add();
    void retry();

    MainWindow& window_;
    NotifyIcon notify_;
    UINT retryMs_;
    std::optional<NOTIFYICONDATAA> shown_;
};

}  // namespace orvanto::win32
