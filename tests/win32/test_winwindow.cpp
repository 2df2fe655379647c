// SPDX-License-Identifier: MIT
// The Win32 window as the shell and the dialog manager reach it: what it reports to the windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "settings/settingswindow.h"
#include "win32/mainwindow.h"
#include "win32/wintoolkit.h"
#include "win32/wintray.h"
#include "win32/winwindow.h"

namespace orvanto::win32 {
namespace {

using Kind = platform::WindowEvent::Kind;

// What the shell hands a window that files were dropped on: a DROPFILES block and the files'
// names, each ended by a NUL, the list by one more.
HDROP dropOf(const std::vector<std::wstring>& files) {
    std::wstring names;
    // The files "a" and "bc" give a, NUL, b, c, NUL, and the line below adds the final NUL: six
    // characters.
    for (const auto& file : files) names += file + L'\0';
    names += L'\0';
    // The size is in bytes: six characters take 12, and with the 20 of DROPFILES the block has 32.
    const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    // GHND gives movable, zeroed memory: it must be locked to get an address, and the drop point
    // and the fields not set below stay zero. Nothing here frees the block, as it goes to the
    // window with the message.
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The names are found by this offset from the start of the block, and fWide marks them as
    // UTF-16.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
                names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// SendMessageW returns only after the window procedure has run, so each event is in the list by
// the next check without a message loop.
TEST(WinWindow, ReportsADroppedFileEnterEscAndTheRefusedClose) {
    std::vector<platform::WindowEvent> reported;
    WinWindow window(
        SettingsWindow::layout(),
        [&](const platform::WindowEvent& event) { reported.push_back(event); }, nullptr);
    ASSERT_TRUE(IsWindow(window.hwnd()));
    // The shell sends WM_DROPFILES only to windows with this style. The message sent directly
    // below would arrive without it, so the style needs its own check.
    EXPECT_TRUE(GetWindowLongW(window.hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES)
        << std::hex << GetWindowLongW(window.hwnd(), GWL_EXSTYLE);

    SendMessageW(window.hwnd(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(dropOf({L"C:\\Apps\\Tool Ä.lnk", L"C:\\other.exe"})), 0);
    // Two files were dropped, yet one event is reported.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, Kind::FileDropped);
    EXPECT_EQ(reported[0].file, "C:\\Apps\\Tool \xC3\x84.lnk") << "the first, in UTF-8";

    // The dialog manager turns Enter into IDOK and Esc into IDCANCEL, which carry no focused
    // control here. The window has to find it itself, so the focus is set first.
    window.setFocus(SettingsWindow::addButton);
    SendMessageW(window.hwnd(), WM_COMMAND, IDOK, 0);
    SendMessageW(window.hwnd(), WM_COMMAND, IDCANCEL, 0);
    SendMessageW(window.hwnd(), WM_CLOSE, 0, 0);
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[1].kind, Kind::Enter);
    EXPECT_EQ(reported[1].control, SettingsWindow::addButton) << "with the focused control";
    EXPECT_EQ(reported[2].kind, Kind::Escape);
    EXPECT_EQ(reported[3].kind, Kind::CloseRequested);
    EXPECT_TRUE(IsWindow(window.hwnd())) << "a close destroys nothing";
}

// The shell reads this record: its size and fields are what the notification area of every
// Windows version accepts from a program that asks for no newer behaviour.
TEST(WinTray, TheIconsRecordIsTheVersionOneAnsiLayout) {
    // Made-up handles do, because the record is only compared and never handed to the shell.
    const auto window = reinterpret_cast<HWND>(0x1234);
    const auto icon = reinterpret_cast<HICON>(0x42);
    const NOTIFYICONDATAA record = trayRecord(window, icon, "Orvanto");
    // In 64 bits the fields before the tip take 40 bytes, padding included, and the tip 64, which
    // makes 104. In 32 bits they are six fields of 4 bytes, so 24 and 64 make 88.
    EXPECT_EQ(record.cbSize, sizeof(void*) == 8 ? 104u : 88u);
    EXPECT_EQ(record.hWnd, window);
    EXPECT_EQ(record.uID, 1u);
    EXPECT_EQ(record.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    // The shell's reports thus arrive as WM_MOUSEMOVE, with the real mouse message in lParam; the
    // tray test that follows sends them in this form.
    EXPECT_EQ(record.uCallbackMessage, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(record.hIcon, icon);
    std::string tip(64, ' ');
    // Eight bytes are the seven letters and their NUL, so the other 56 remain blanks.
    std::memcpy(tip.data(), "Orvanto", 8);
    EXPECT_EQ(std::string(record.szTip, 64), tip) << "\"Orvanto\", one NUL, then blanks";
}

TEST(WinWindow, TheTrayAsksForTheMenuOnlyOnTheRightButtonsRelease) {
    MainWindow window(nullptr);
    WinTray tray(window);
    int requests = 0;
    tray.setMenuRequestHandler([&] { ++requests; });
    // Pressing or double-clicking the right button must not count, or one click could ask for the
    // menu more than once.
    for (UINT code : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                      WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP}) {
        SendMessageW(window.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(code, 0));
    }
    EXPECT_EQ(requests, 0);
    SendMessageW(window.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(WM_RBUTTONUP, 0));
    EXPECT_EQ(requests, 1);
}

// Runs the thread's messages, timers among them, until `done` or `ms` have passed.
template <typename Done>
bool pumpUntil(Done done, DWORD ms) {
    // The unsigned difference stays right even if the tick count wraps to zero during the wait.
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < ms) {
        // Wakes for a message or after 20 ms, so the condition and the time limit are checked even
        // when the queue stays empty.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // Asked once more, so a condition met in the last round counts although the time is up.
    return done();
}

// A shell whose tray window is missing until `refusals` adds have been refused, as at sign-in
// or while Wine's explorer starts: what the tray asks of it, and whether it holds the icon.
struct LateShell {
    int refusals = 0;
    bool holds = false;
    std::vector<DWORD> calls;

    // The function keeps a pointer to this object, so the shell must be declared before the tray
    // that uses it and outlive it.
    WinTray::NotifyIcon notify() {
        return [this](DWORD message, NOTIFYICONDATAA& record) {
            calls.push_back(message);
            EXPECT_EQ(record.uID, 1u);
            // Only an add without a held icon uses up a refusal: with 3, the adds see 3, 2 and 1
            // and fail, and the fourth sees 0 and is taken. An add while the icon is held falls
            // through to the last line and is refused as a duplicate.
            if (message == NIM_ADD && !holds && refusals-- <= 0) return holds = true;
            // Clears the flag and returns true; deleting an icon that is not held gives false
            // below.
            if (message == NIM_DELETE && holds) return !(holds = false);
            return message == NIM_MODIFY && holds;
        };
    }
};

TEST(WinWindow, TheTrayAsksAShellThatRefusedTheIconAgainUntilItTakesIt) {
    MainWindow window(nullptr);
    LateShell shell;
    shell.refusals = 3;
    WinTray tray(window, shell.notify(), 50);
    EXPECT_FALSE(tray.show("Orvanto")) << "refused at first";
    ASSERT_TRUE(pumpUntil([&] { return shell.holds; }, 5000)) << "never asked again";
    const auto calls = shell.calls;
    // A condition that is never met turns this into a fixed 300 ms of message handling, in which
    // any further call would be recorded.
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(shell.calls, calls) << "asked on once the shell held the icon";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), static_cast<DWORD>(NIM_ADD)), 4)
        << "one add refused at the start, two on the timer, and the one taken";

    // An add the shell took although it answered too late: the icon is found, not added twice.
    PostMessageW(window.hwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // The posted message is only queued, so clearing here loses none of its calls. The shell still
    // holds the icon, which is why the new add is refused.
    shell.calls.clear();
    ASSERT_TRUE(pumpUntil([&] { return shell.calls.size() >= 2; }, 5000));
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(shell.calls, (std::vector<DWORD>{NIM_ADD, NIM_MODIFY}))
        << "the duplicate add was refused, then the icon was found there";
    EXPECT_TRUE(shell.holds);
}

TEST(WinWindow, AnIconRemovedWhileTheShellRefusedItIsNotAskedForAgain) {
    MainWindow window(nullptr);
    LateShell shell;
    shell.refusals = 1000;
    WinTray tray(window, shell.notify(), 50);
    EXPECT_FALSE(tray.show("Orvanto"));
    // Waits until the tray has gone on asking, so that remove has a retry under way to stop.
    ASSERT_TRUE(pumpUntil([&] { return shell.calls.size() >= 3; }, 5000)) << "never asked again";
    EXPECT_FALSE(tray.remove()) << "the shell never held it";
    // Drops the calls up to and including those of remove, leaving only what comes after it.
    shell.calls.clear();
    pumpUntil([] { return false; }, 300);
    EXPECT_TRUE(shell.calls.empty()) << shell.calls.size() << " calls after the icon was removed";
}

TEST(WinWindow, ATimerRunsOnceFromTheMessageLoopUnlessStoppedAndMayStopItself) {
    MainWindow window(nullptr);
    WinToolkit toolkit(window);
    int ran = 0;
    int stopped = 0;
    std::unique_ptr<platform::Timer> selfStopping;
    auto once = toolkit.startTimer(std::chrono::milliseconds(20), [&] { ++ran; });
    auto never = toolkit.startTimer(std::chrono::milliseconds(20), [&] { ++stopped; });
    // Stopped before any message is dispatched, so its callback can have had no chance to run.
    never.reset();
    selfStopping = toolkit.startTimer(std::chrono::milliseconds(20), [&] {
        // This destroys the timer whose callback is running. The callback goes on to use its
        // captured references, so it has to stay valid until it returns.
        selfStopping.reset();  // and starts another in its place, as a retry does
        selfStopping = toolkit.startTimer(std::chrono::milliseconds(20), [&] { ++ran; });
    });
    const DWORD until = GetTickCount() + 5000;
    while (GetTickCount() < until && ran < 2) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(5);
    }
    // Five times the interval: a timer that repeated would have a message waiting for the loop
    // below, and the count would pass 2.
    Sleep(100);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    EXPECT_EQ(ran, 2) << "each ran once";
    EXPECT_EQ(stopped, 0);
}

TEST(WinWindow, MenuItemsCarryTheirProgramsIconsAsBitmaps) {
    MainWindow window(nullptr);
    WinToolkit toolkit(window);
    const std::string tool = ORVANTO_RECORDARGS_WIN;
    const ScopedMenu menu = toolkit.makeMenu({{"Tool", true, "\"" + tool + "\" --x"},
                                              {"Missing", true, "C:\\nowhere\\none.exe"},
                                              {"Hidden", false, "\"" + tool + "\""},
                                              {"Exit", true}});
    // Four entries are given, but the one marked false is left out of the menu.
    ASSERT_EQ(GetMenuItemCount(menu.get()), 3);
    auto bitmapOf = [&](UINT id) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_BITMAP;
        // Null means either an item without a bitmap or an id that is not in the menu.
        return GetMenuItemInfoW(menu.get(), id, FALSE, &item) ? item.hbmpItem : nullptr;
    };
    // Ids count the given list from 1, the hidden entry included, so "Exit" has 4 although it is
    // the third item shown.
    HBITMAP icon = bitmapOf(1);
    ASSERT_NE(icon, nullptr) << "the program's own icon";
    BITMAP drawn{};
    // Predefined menu bitmap values are no real bitmap objects and would fail here.
    ASSERT_NE(GetObjectW(icon, sizeof drawn, &drawn), 0);
    EXPECT_EQ(drawn.bmBitsPixel, 32) << "with its alpha";
    EXPECT_EQ(drawn.bmWidth, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(bitmapOf(2), nullptr) << "an entry that cannot be resolved shows none";
    EXPECT_EQ(bitmapOf(4), nullptr) << "nor do the commands";
}

}  // namespace
}  // namespace orvanto::win32
