// SPDX-License-Identifier: MIT
#include "win32/programicons.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdint>

#include "win32/winstarter.h"

namespace orvanto::win32 {

namespace {

// A 32-bit top-down bitmap of `icon` at `size` pixels, its alpha kept; an icon drawn without
// alpha is made opaque.
ScopedBitmap bitmapOf(HICON icon, int size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const ScopedWindowDc screen(nullptr);
    // The section's pixel memory belongs to the bitmap, so `bits` stays valid only as long as
    // `bitmap` does.
    ScopedBitmap bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bits == nullptr) return {};
    HDC dc = CreateCompatibleDC(screen.get());
    {
        // The inner block ends before DeleteDC, so the bitmap is deselected while the context
        // still exists.
        const ScopedSelection selected(dc, bitmap.get());
        DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    }
    DeleteDC(dc);
    // GDI may batch its drawing; the flush finishes it before the pixels are read directly through
    // `bits`.
    GdiFlush();
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const auto count = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    // The section starts out zeroed, so a top byte of 0 in every pixel means the icon drew no
    // alpha. Then 0x00FF0000, for example, becomes 0xFFFF0000. A single pixel with alpha leaves
    // the whole bitmap as drawn.
    if (std::none_of(pixels, pixels + count, [](std::uint32_t p) { return (p >> 24) != 0; })) {
        for (std::size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
    }
    return bitmap;
}

}  // namespace

// The map keeps ownership of the bitmap: the caller must not delete it, and it is valid until
// keepOnly() drops its command line or this object goes.
HBITMAP ProgramIcons::bitmapFor(const std::string& commandLine) {
    if (const auto known = bitmaps_.find(commandLine); known != bitmaps_.end()) {
        return known->second.get();
    }
    ScopedBitmap bitmap;
    const std::wstring program = programOf(commandLine);
    SHFILEINFOW file{};
    if (!program.empty() &&
        SHGetFileInfoW(program.c_str(), 0, &file, sizeof file, SHGFI_ICON | SHGFI_SMALLICON) != 0 &&
        file.hIcon != nullptr) {
        // SHGetFileInfoW hands the icon over to the caller, who has to destroy it.
        const ScopedIcon icon(file.hIcon);
        bitmap = bitmapOf(icon.get(), GetSystemMetrics(SM_CXSMICON));
    }
    // A null bitmap is stored too, so a program without an icon is not looked up again at each
    // call.
    return bitmaps_.emplace(commandLine, std::move(bitmap)).first->second.get();
}

void ProgramIcons::keepOnly(const std::vector<std::string>& commandLines) {
    std::erase_if(bitmaps_, [&](const auto& kept) {
        return std::find(commandLines.begin(), commandLines.end(), kept.first) ==
               commandLines.end();
    });
}

}  // namespace orvanto::win32
