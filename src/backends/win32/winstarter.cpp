// SPDX-License-Identifier: MIT
#include "win32/winstarter.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "win32/shortcut.h"
#include "win32/utf.h"

namespace orvanto::win32 {

namespace {

// The line with its %VARIABLES% replaced, as a REG_EXPAND_SZ value means them.
std::wstring expandVariables(const std::wstring& line) {
    std::wstring out(line.size() + 1, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD needed =
            ExpandEnvironmentStringsW(line.c_str(), out.data(), static_cast<DWORD>(out.size()));
        if (needed == 0) return line;
        if (needed <= out.size()) {
            out.resize(needed - 1);
            return out;
        }
        out.assign(needed, L'\0');
    }
    return line;
}

bool isAbsolute(const std::wstring& path) {
    const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share;
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Whether `line` as a whole, blanks and all, is the absolute path of an existing file.
bool namesAFile(const std::wstring& line) {
    return isAbsolute(line) && isFile(line);
}

}  // namespace

std::int64_t WinStarter::start(const std::string& commandLine, platform::ShowState show) {
    if (commandLine.find_first_not_of(" \t") == std::string::npos) {
        throw platform::StartError("the command line is empty");
    }
    const std::wstring wide = expandVariables(widen(commandLine));
    // A line that names an existing file as a whole starts that file, whatever Windows' rules
    // would make of its blanks ("C:\Program Files\..." is not "C:\Program.exe" with arguments).
    // Any other line follows those rules.
    const bool wholeFile = namesAFile(wide);
    const std::wstring application = wholeFile ? wide : std::wstring();
    const std::wstring quoted = wholeFile ? L"\"" + wide + L"\"" : wide;
    // CreateProcessW may write to the command line, so it gets a copy of its own.
    std::vector<wchar_t> line(quoted.begin(), quoted.end());
    line.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow =
        show == platform::ShowState::MinimizedFocus ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(wholeFile ? application.c_str() : nullptr, line.data(), nullptr, nullptr,
                        FALSE, 0, nullptr, nullptr, &startup, &process)) {
        throw platform::StartError("cannot start the program (error " +
                                   std::to_string(GetLastError()) + ")");
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

platform::ChosenProgram WinStarter::programFor(const std::string& path) const {
    const bool shortcut =
        path.size() > 4 && lstrcmpiW(widen(path.substr(path.size() - 4)).c_str(), L".lnk") == 0;
    if (!shortcut) return {commandLineFor(path), {}};
    const auto target = readShortcut(widen(path));
    if (!target) throw platform::StartError("\"" + path + "\" is a shortcut to no program");
    std::string line = commandLineFor(narrow(target->path));
    if (!target->arguments.empty()) line += " " + narrow(target->arguments);
    // The shortcut's name, as the Start menu shows it.
    const auto folder = path.find_last_of("\\/");
    std::string name = path.substr(folder == std::string::npos ? 0 : folder + 1);
    name.resize(name.size() - 4);
    return {line, name};
}

std::string WinStarter::commandLineFor(const std::string& path) const {
    // A file name cannot hold '"'; quoted, a blank in it no longer ends the program's name, so
    // "C:\Program Files\App\app.exe" never starts C:\Program.exe.
    return path.find_first_of(" \t") == std::string::npos ? path : '"' + path + '"';
}

std::wstring programOf(const std::string& commandLine) {
    std::wstring line = expandVariables(widen(commandLine));
    line.erase(0, line.find_first_not_of(L" \t"));
    std::wstring program;
    if (!line.empty() && line.front() == L'"') {
        program = line.substr(1, line.find(L'"', 1) - 1);
    } else if (namesAFile(line)) {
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
        return length > 0 && length < MAX_PATH ? std::wstring(full, length) : program;
    }
    // A bare name, as CreateProcessW finds it.
    wchar_t found[MAX_PATH] = {};
    return SearchPathW(nullptr, program.c_str(), L".exe", MAX_PATH, found, nullptr) != 0
               ? std::wstring(found)
               : std::wstring();
}

}  // namespace orvanto::win32
