// SPDX-License-Identifier: MIT
// The Win32 window as the shell and the dialog manager reach it: what it reports to the windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/winwindow.h"
#include "settings/setting.h"

namespace orvanto::win32 {
namespace {

using Kind = platform::WindowEvent::Kind;

// What the shell hands a window that files were dropped on: a DROPFILES block and the files'
// names, each ended by a NUL, the list by one more.
HDROP dropOf(const std::vector<std::wstring>& files) {
    std::wstring names;
    for (const auto& file : files) names += file + L'\0';
    names += L'\0';
    const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
                names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST(WinWindow, ReportsADroppedFileEnterEscAndTheRefusedClose) {
    std::vector<platform::WindowEvent> reported;
    WinWindow window(
        Setting::layout(), [&](const platform::WindowEvent& event) { reported.push_back(event); },
        nullptr);
    ASSERT_TRUE(IsWindow(window.hwnd()));
    EXPECT_TRUE(GetWindowLongW(window.hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES)
        << std::hex << GetWindowLongW(window.hwnd(), GWL_EXSTYLE);

    SendMessageW(window.hwnd(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(dropOf({L"C:\\Apps\\Tool Ä.lnk", L"C:\\other.exe"})), 0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, Kind::FileDropped);
    EXPECT_EQ(reported[0].file, "C:\\Apps\\Tool \xC3\x84.lnk") << "the first, in UTF-8";

    window.setFocus(Setting::Command2);
    SendMessageW(window.hwnd(), WM_COMMAND, IDOK, 0);
    SendMessageW(window.hwnd(), WM_COMMAND, IDCANCEL, 0);
    SendMessageW(window.hwnd(), WM_CLOSE, 0, 0);
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[1].kind, Kind::Enter);
    EXPECT_EQ(reported[1].control, Setting::Command2) << "with the focused control";
    EXPECT_EQ(reported[2].kind, Kind::Escape);
    EXPECT_EQ(reported[3].kind, Kind::CloseRequested);
    EXPECT_TRUE(IsWindow(window.hwnd())) << "a close destroys nothing";
}

}  // namespace
}  // namespace orvanto::win32
