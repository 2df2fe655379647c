// SPDX-License-Identifier: MIT
#pragma once

#include "platform/toolkit.h"
#include "win32/mainwindow.h"
#include "win32/programicons.h"
#include "win32/scopedwin.h"

namespace orvanto::win32 {

// The window toolkit on plain Win32: menus with TrackPopupMenu, boxes with MessageBoxW.
class WinToolkit final : public platform::Toolkit {
public:
    explicit WinToolkit(MainWindow& window) : window_(window) {}

    int popupMenu(const std::vector<platform::MenuItem>& items,
                  platform::MenuOpening opening) override;
    // The popup menu of `items`: each visible one with the id of its index + 1, and the icon of
    // its program where it has one. The menu's bitmaps live until the next menu is made.
    ScopedMenu makeMenu(const std::vector<platform::MenuItem>& items);
    void messageBox(const std::string& text, const std::string& title, platform::MessageStyle style,
                    const platform::NativeWindow* owner) override;
    std::unique_ptr<platform::NativeWindow> createWindow(
        const platform::WindowSpec& layout, platform::WindowEventHandler onEvent) override;
    bool openFile(platform::FileDialog& dialog) override;
    // A thread timer (SetTimer without a window): any message loop of the thread runs it, a
    // box's and a dialog's too.
    std::unique_ptr<platform::Timer> startTimer(std::chrono::milliseconds after,
                                                std::function<void()> handler) override;
    void endAfterLastWindow() override;
    bool raiseWaiting() override;
    void later(std::function<void()> task) override;

    // Lets the program's windows take their keyboard messages (Tab between controls); true when
    // one did. The message loop asks before it dispatches.
    static bool dialogMessage(MSG& message);

private:
    MainWindow& window_;
    ProgramIcons icons_;
};

}  // namespace orvanto::win32
