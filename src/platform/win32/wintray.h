// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <optional>

#include "platform/trayservice.h"
#include "platform/win32/mainwindow.h"

namespace orvanto::win32 {

// The version-1 NOTIFYICONDATAA record of the program's one icon (104 bytes on x64): id 1, the
// main window, WM_MOUSEMOVE as the callback message, the icon, and the tip followed by one NUL
// and blanks to the end of its field.
NOTIFYICONDATAA trayRecord(HWND window, HICON icon, const std::string& tip);

// The notification area through Shell_NotifyIconA. The icon's mouse codes arrive as the callback
// message's horizontal coordinate, in the main window's pixels; WM_RBUTTONUP asks for the menu.
// When Explorer restarts and broadcasts "TaskbarCreated", the icon is added again.
class WinTray final : public platform::TrayService {
public:
    explicit WinTray(MainWindow& window);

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
    MainWindow& window_;
    std::optional<NOTIFYICONDATAA> shown_;
};

}  // namespace orvanto::win32
