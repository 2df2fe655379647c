// SPDX-License-Identifier: MIT
// A Windows program for the starter's tests: it opens a window the way programs do (its first
// ShowWindow takes the show state it was started with) and writes what it was started with to
// the file that ORVANTO_RECORD names: its command line, arguments, show state and whether its
// window is minimized. ORVANTO_LINGER_MS keeps it running that long.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();
    return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"OrvantoRecordArgs";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"OrvantoRecordArgs", L"Orvanto test window", WS_OVERLAPPEDWINDOW,
                                100, 100, 240, 120, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);

    std::string out = "cmdline=" + utf8(GetCommandLineW()) + "\n";
    int count = 0;
    if (wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) out += "arg=" + utf8(args[i]) + "\n";
        LocalFree(args);
    }
    wchar_t module[MAX_PATH];
    if (GetModuleFileNameW(nullptr, module, MAX_PATH) != 0) out += "module=" + utf8(module) + "\n";
    out += "show=" + std::to_string(show) + "\n";
    out += "iconic=" + std::to_string(IsIconic(window) ? 1 : 0) + "\n";
    out += "pid=" + std::to_string(GetCurrentProcessId()) + "\n";

    wchar_t record[MAX_PATH];
    if (GetEnvironmentVariableW(L"ORVANTO_RECORD", record, MAX_PATH) != 0) {
        const std::wstring partial = std::wstring(record) + L".part";
        if (FILE* file = _wfopen(partial.c_str(), L"wb")) {
            std::fputs(out.c_str(), file);
            std::fclose(file);
            MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING);
        }
    }
    wchar_t linger[32];
    if (GetEnvironmentVariableW(L"ORVANTO_LINGER_MS", linger, 32) != 0) {
        const DWORD until = GetTickCount() + static_cast<DWORD>(_wtoi(linger));
        MSG message;
        while (GetTickCount() < until) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(20);
        }
    }
    return 0;
}
