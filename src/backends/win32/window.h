// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

namespace orvanto::win32 {

// A native window bound to this object: one static window procedure finds the object on every
// message and hands the message to handle().
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    HWND hwnd() const { return hwnd_; }

protected:
    // Registers `className` once and creates the window. Returns false when it could not.
    bool create(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD exStyle,
                HICON icon, HWND owner = nullptr);

    // One message; the default leaves it to DefWindowProcW.
    virtual LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
};

}  // namespace orvanto::win32
