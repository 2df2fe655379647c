// SPDX-License-Identifier: MIT
#include "platform/win32/winstarter.h"

#include <windows.h>

#include <vector>

#include "platform/win32/utf.h"

namespace orvanto::win32 {

std::int64_t WinStarter::start(const std::string& commandLine, platform::ShowState show) {
    if (commandLine.find_first_not_of(" \t") == std::string::npos) {
        throw platform::StartError("the command line is empty");
    }
    // CreateProcessW may write to the command line, so it gets a copy of its own.
    const std::wstring wide = widen(commandLine);
    std::vector<wchar_t> line(wide.begin(), wide.end());
    line.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw platform::StartError("cannot start the program (error " +
                                   std::to_string(GetLastError()) + ")");
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

std::string WinStarter::commandLineFor(const std::string& path) const {
    // A file name cannot hold '"'; quoted, a blank in it no longer ends the program's name, so
    // "C:\Program Files\App\app.exe" never starts C:\Program.exe.
    return path.find_first_of(" \t") == std::string::npos ? path : '"' + path + '"';
}

}  // namespace orvanto::win32
