// SPDX-License-Identifier: MIT
#include "platform/win32/wintoolkit.h"

#include "platform/menutext.h"
#include "platform/win32/utf.h"

namespace orvanto::win32 {

std::uintptr_t WinToolkit::mainWindowHandle() const {
    return reinterpret_cast<std::uintptr_t>(window_.hwnd());
}

std::uintptr_t WinToolkit::appIconHandle() const {
    return reinterpret_cast<std::uintptr_t>(window_.icon());
}

int WinToolkit::popupMenu(const std::vector<platform::MenuItem>& items) {
    HMENU menu = CreatePopupMenu();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].visible) {
            const std::wstring text = widen(platform::literalMenuCaption(items[i].caption));
            AppendMenuW(menu, MF_STRING, i + 1, text.c_str());
        }
    }
    POINT pointer{};
    GetCursorPos(&pointer);
    // Without the foreground the menu would not close when the user clicks elsewhere, and the
    // posted WM_NULL lets it close at once on the next click (Microsoft's KB135788).
    SetForegroundWindow(window_.hwnd());
    const int chosen = static_cast<int>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY, pointer.x, pointer.y, 0, window_.hwnd(), nullptr));
    PostMessageW(window_.hwnd(), WM_NULL, 0, 0);
    DestroyMenu(menu);
    return chosen - 1;
}

void WinToolkit::messageBox(const std::string& text, const std::string& title,
                            platform::MessageStyle style) {
    MessageBoxW(nullptr, widen(text).c_str(), title.empty() ? L"Orvanto" : widen(title).c_str(),
                static_cast<UINT>(style));
}

void WinToolkit::endProcess() {
    PostQuitMessage(0);
}

}  // namespace orvanto::win32
