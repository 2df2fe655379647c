// SPDX-License-Identifier: MIT
// Owners of Win32 handles: each releases its handle when it goes, the way the handle was got.
#pragma once

#include <windows.h>

#include <utility>

namespace orvanto::win32 {

// A handle released by `Release` unless it is null.
template <typename Handle, auto Release>
class Scoped {
public:
    Scoped() = default;
    explicit Scoped(Handle handle) : handle_(handle) {}
    Scoped(Scoped&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Scoped& operator=(Scoped&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    ~Scoped() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Where a function that opens the handle puts it; whatever was held goes first.
    Handle* out() {
        reset();
        return &handle_;
    }
    void reset() {
        if (handle_ != nullptr) Release(std::exchange(handle_, nullptr));
    }

private:
    Handle handle_ = nullptr;
};

inline void deleteGdiObject(HGDIOBJ object) {
    DeleteObject(object);
}

inline void closeHandle(HANDLE handle) {
    CloseHandle(handle);
}

using ScopedHandle = Scoped<HANDLE, closeHandle>;
using ScopedKey = Scoped<HKEY, RegCloseKey>;
using ScopedMenu = Scoped<HMENU, DestroyMenu>;
using ScopedIcon = Scoped<HICON, DestroyIcon>;
using ScopedFont = Scoped<HFONT, deleteGdiObject>;
using ScopedBrush = Scoped<HBRUSH, deleteGdiObject>;

// A window's device context (the screen's for a null window), released to that window.
class ScopedWindowDc {
public:
    explicit ScopedWindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ScopedWindowDc(const ScopedWindowDc&) = delete;
    ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
    ~ScopedWindowDc() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context, the one it replaced selected back when it goes.
class ScopedSelection {
public:
    ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;
    ~ScopedSelection() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace orvanto::win32
