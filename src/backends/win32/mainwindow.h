// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "platform/singleinstance.h"
#include "win32/window.h"

namespace orvanto::win32 {

// The hidden main window "Form1": a real top-level window, so that the shell's broadcasts reach
// it, that is never shown and stays off the taskbar. The tray icon's notifications arrive here.
class MainWindow final : public Window {
public:
    static constexpr const wchar_t* kClassName = L"OrvantoForm1";
    // The running copy's mark in the session, and what a later copy posts to hand over.
    static constexpr const wchar_t* kInstanceMutex = L"Local\\Orvanto.Running";
    static constexpr const wchar_t* kSecondCopyMessage = L"Orvanto.SecondCopyStarted";
    // The message's wParam: a later copy hands over (to show the settings, or to open the menu
    // from the keyboard), or the installer asks the program to end before it replaces or removes
    // it. Any other value is taken as kHandOver, as copies before the menu's request took 2.
    static constexpr WPARAM kHandOver = 0;
    static constexpr WPARAM kPleaseEnd = 1;
    // The message the shell posts for the icon's mouse events, as the icon's record names it;
    // the mouse message itself (WM_RBUTTONUP...) is the low word of lParam.
    static constexpr UINT kTrayCallback = WM_MOUSEMOVE;
    // The tray's timer for asking a shell again that refused the icon.
    static constexpr UINT_PTR kTrayRetryTimer = 1;
    static constexpr WPARAM kOpenMenu = 2;

    explicit MainWindow(HICON icon);

    HICON icon() const { return icon_; }

    std::function<void(UINT mouseMessage)> onIconMouse;    // a mouse event on the tray icon
    std::function<void()> onTaskbarCreated;                // the shell (re)started its taskbar
    std::function<void()> onTrayRetry;                     // kTrayRetryTimer went off
    std::function<void(platform::HandOver)> onSecondCopy;  // a later copy handed over
    std::function<void()> onEndRequested;                  // the installer asks the program to end

protected:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HICON icon_;
    UINT taskbarCreated_;
    UINT secondCopy_;
};

}  // namespace orvanto::win32
