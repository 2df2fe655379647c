// SPDX-License-Identifier: MIT
#include "platform/win32/programicons.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdint>

#include "platform/win32/utf.h"

namespace orvanto::win32 {

namespace {

// Turns a command line into a small menu bitmap of its program's icon. bitmapFor answers from its
// map when it can; otherwise programOf expands the line and cuts it down to a program path, the
// shell gives that file's icon, and bitmapOf draws it into a bitmap that the map then owns.
// Callers must not delete the handles they get: each lasts until keepOnly drops its command line
// or the ProgramIcons object goes.
bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring expanded(const std::wstring& text) {
    const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    std::wstring out(size, L'\0');
    // The returned count includes the terminating null, so ten characters of text come back as 11
    // and the loop below strips the last.
    out.resize(ExpandEnvironmentStringsW(text.c_str(), out.data(), size));
    while (!out.empty() && out.back() == L'\0') out.pop_back();
    return out;
}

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
    ScopedBitmap bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bits == nullptr) return {};
    HDC dc = CreateCompatibleDC(screen.get());
    {
        const ScopedSelection selected(dc, bitmap.get());
        DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    }
    DeleteDC(dc);
    // GDI may batch its drawing; flushing finishes it before the pixels are read straight from
    // memory.
    GdiFlush();
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const auto count = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    // Alpha is filled in only when no pixel has any, so 0x00FF8000 becomes 0xFFFF8000; a single
    // pixel with alpha leaves the whole bitmap as drawn.
    if (std::none_of(pixels, pixels + count, [](std::uint32_t p) { return (p >> 24) != 0; })) {
        for (std::size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
    }
    return bitmap;
}

}  // namespace

std::wstring programOf(const std::string& commandLine) {
    std::wstring line = expanded(widen(commandLine));
    line.erase(0, line.find_first_not_of(L" \t"));
    std::wstring program;
    if (!line.empty() && line.front() == L'"') {
        // For "C:\a b.exe" -x the closing quote is at 11, so ten characters are taken from 1;
        // without a closing quote the rest of the line is taken.
        program = line.substr(1, line.find(L'"', 1) - 1);
    } else if (isFile(line)) {
        program = line;
    } else {
        program = line.substr(0, line.find_first_of(L" \t"));
    }
    // The shell's icon look-up takes only the backslash, as Windows writes paths.
    std::replace(program.begin(), program.end(), L'/', L'\\');
    if (program.empty()) return program;
    if (isFile(program)) {
        // As a whole path, drive and all, which the shell's look-up needs.
        wchar_t full[MAX_PATH] = {};
        const DWORD length = GetFullPathNameW(program.c_str(), MAX_PATH, full, nullptr);
        // Zero means failure, and MAX_PATH or more means the buffer was too short; either way the
        // path stays as written.
        return length > 0 && length < MAX_PATH ? std::wstring(full, length) : program;
    }
    // A bare name, as CreateProcessW finds it.
    wchar_t found[MAX_PATH] = {};
    // The .exe is added only to a name that has no extension.
    return SearchPathW(nullptr, program.c_str(), L".exe", MAX_PATH, found, nullptr) != 0
               ? std::wstring(found)
               : std::wstring();
}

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
        const ScopedIcon icon(file.hIcon);
        bitmap = bitmapOf(icon.get(), GetSystemMetrics(SM_CXSMICON));
    }
    // A null bitmap is kept too, so a program without an icon is not looked up again while its
    // command line is kept.
    return bitmaps_.emplace(commandLine, std::move(bitmap)).first->second.get();
}

void ProgramIcons::keepOnly(const std::vector<std::string>& commandLines) {
    std::erase_if(bitmaps_, [&](const auto& kept) {
        return std::find(commandLines.begin(), commandLines.end(), kept.first) ==
               commandLines.end();
    });
}

}  // namespace orvanto::win32
