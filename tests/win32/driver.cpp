// SPDX-License-Identifier: MIT
// Drives the real orvanto.exe the way the shell and a user would, with posted window messages:
// the tray callback opens the menu, keys choose from it, and the results are read back from
// the windows, the helper's record and the shell's icon list. Prints one line per step and
// exits non-zero at the first failure.
//
// usage: driver ORVANTO_EXE RECORDARGS_EXE ARTEFACTS_FOLDER
#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/record.h"
#include "win32/mainwindow.h"
#include "win32/utf.h"
#include "win32/winsingleinstance.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kSettingsKey[] = L"Software\\VB and VBA Program Settings\\Orvanto\\settings";
constexpr UINT kTrayCallback = WM_MOUSEMOVE;

fs::path artefacts;
HWND form1 = nullptr;

[[noreturn]] void fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
    std::exit(1);
}

void step(const std::string& what) {
    std::printf("-- %s\n", what.c_str());
    std::fflush(stdout);
}

// Serves the driver's own windows meanwhile, so that no activation waits on them.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
            DispatchMessageW(&message);
        }
        Sleep(20);
    }
    return done();
}

// Another program's window over the whole screen, in the foreground as after the user's click.
class Cover {
public:
    Cover() {
        window_ =
            CreateWindowExW(0, L"STATIC", L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                            0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetForegroundWindow(window_);
        if (!waitFor([this] { return GetForegroundWindow() == window_; })) {
            std::printf("FAIL: the covering window did not come to the foreground\n");
            std::exit(1);
        }
    }
    ~Cover() { DestroyWindow(window_); }
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

private:
    HWND window_ = nullptr;
};

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
}

// Asks the test script for a screenshot of the whole display, and waits until it is taken.
void screenshot(const std::string& name) {
    const fs::path request = artefacts / (name + ".request");
    std::ofstream(request) << name;
    if (!waitFor([&] { return !fs::exists(request); }, 10000)) fail("no screenshot " + name);
}

void storeValue(const std::wstring& name, const std::wstring& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                    nullptr);
    RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A value's type and text as stored, variables unexpanded.
std::pair<DWORD, std::wstring> storedValue(const std::wstring& name) {
    wchar_t data[2048] = {};
    DWORD bytes = sizeof data;
    DWORD type = REG_NONE;
    RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                 data, &bytes);
    return {type, data};
}

// Whether the shell holds an icon for Form1 with id 1: modifying nothing succeeds only then.
bool iconPresent() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = form1;
    data.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

HWND visibleMenu() {
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu != nullptr && IsWindowVisible(menu) ? menu : nullptr;
}

void trayMouse(UINT code) {
    PostMessageW(form1, kTrayCallback, 1, code);
}

void openMenu() {
    trayMouse(WM_RBUTTONDOWN);
    Sleep(200);
    if (visibleMenu() != nullptr) fail("the menu opened on the press");
    trayMouse(WM_RBUTTONUP);
    if (!waitFor([] { return visibleMenu() != nullptr; })) fail("the menu did not open");
}

void keys(std::initializer_list<WORD> list) {
    HWND menu = visibleMenu();
    for (WORD key : list) {
        PostMessageW(menu, WM_KEYDOWN, key, 0);
        PostMessageW(menu, WM_KEYUP, key, 0xC0000000);
        Sleep(30);
    }
}

orvanto::test::Record waitForRecord(const fs::path& file) {
    auto record = orvanto::test::waitForRecord(file);
    if (record.args.empty()) fail("the entry did not start");
    return record;
}

std::wstring windowText(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 2000,
                        &ignored);
    return text;
}

// The box titled `title`, once it shows: its text and whether it shows an icon.
struct Box {
    HWND window = nullptr;
    std::wstring text;
    bool icon = false;
};

Box waitForBox(const wchar_t* title, const std::string& why, int ms = 5000) {
    Box box;
    if (!waitFor([&] { return (box.window = FindWindowW(L"#32770", title)) != nullptr; }, ms)) {
        fail("no box for " + why);
    }
    Sleep(100);
    for (HWND child = GetWindow(box.window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        if (lstrcmpiW(name, L"Static") != 0) continue;
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            box.icon = box.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
        } else if (!windowText(child).empty()) {
            box.text = windowText(child);
        }
    }
    return box;
}

void dismiss(const Box& box, const wchar_t* title) {
    PostMessageW(box.window, WM_COMMAND, IDOK, 0);
    if (!waitFor([&] { return FindWindowW(L"#32770", title) == nullptr; })) {
        fail("the box stayed open");
    }
}

void expectErrorBox(const std::string& why, bool shoot) {
    const Box box = waitForBox(L"ERROR!", why);
    if (box.text != L"The file is not found. Check the path properly") {
        fail("error box text \"" + utf8(box.text) + "\" for " + why);
    }
    if (!box.icon) fail("the error box shows no icon for " + why);
    if (shoot) screenshot("win-error-box");
    dismiss(box, L"ERROR!");
}

// The child of `parent` with this class and text, or null.
HWND child(HWND parent, const wchar_t* windowClass, const std::wstring& text) {
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t name[32] = {};
        GetClassNameW(c, name, 32);
        if (lstrcmpiW(name, windowClass) == 0 && windowText(c) == text) return c;
    }
    return nullptr;
}

void press(HWND window, HWND button) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

std::vector<std::string> listRows(HWND list) {
    std::vector<std::string> rows;
    const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        rows.push_back(utf8(text));
    }
    return rows;
}

std::wstring storedList() {
    wchar_t data[2048] = {};
    DWORD bytes = sizeof data;
    RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"list", RRF_RT_REG_SZ, nullptr, data, &bytes);
    return data;
}

HWND waitForDialog(const wchar_t* title) {
    HWND dialog = nullptr;
    if (!waitFor([&] { return (dialog = FindWindowW(L"#32770", title)) != nullptr; })) {
        fail("no dialog " + utf8(title));
    }
    return dialog;
}

// Where `control` sits in `window`'s client area, and its size, in pixels.
RECT placeOf(HWND window, HWND control) {
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Moved to a 192 dpi screen and back, the window lays itself out again from its twips: its
// size, its controls' places and its fonts.
void changesDpi(HWND window, HWND list) {
    HWND nameLabel = child(window, L"Static", L"Name : ");
    if (nameLabel == nullptr) fail("no label for the name box");
    int labelHeightAt192 = 0;
    for (int dpi : {192, 96}) {
        // The system's message carries a suggested frame; without one the window keeps its
        // place and takes its size from the layout.
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
        auto px = [dpi](int twips) { return MulDiv(twips, dpi, 1440); };
        RECT client{};
        GetClientRect(window, &client);
        if (client.right != px(7365) || client.bottom != px(3315)) {
            fail("at " + std::to_string(dpi) + " dpi the client area is " + describe(client));
        }
        const RECT expected{px(240), px(120), px(240) + px(3975), px(120) + px(1620)};
        if (!(placeOf(window, list) == expected)) {
            fail("at " + std::to_string(dpi) + " dpi the list is at " +
                 describe(placeOf(window, list)));
        }
        // The auto-sized label measures its text in the font made for this DPI.
        const RECT label = placeOf(window, nameLabel);
        const int height = label.bottom - label.top;
        if (dpi == 96) {
            if (height < 10 || height > 20) fail("at 96 dpi Name's label is " + describe(label));
            if (height * 2 < labelHeightAt192 - 2 || height * 2 > labelHeightAt192 + 2) {
                fail("Name's label is " + std::to_string(labelHeightAt192) + " pixels high at " +
                     "192 dpi and " + std::to_string(height) + " at 96 dpi");
            }
        } else {
            labelHeightAt192 = height;
        }
        if (dpi == 192) screenshot("win-settings-192dpi");
    }
}

// What a screen reader calls a box or a list: the static text just before it.
std::wstring labelOf(HWND control) {
    HWND before = GetWindow(control, GW_HWNDPREV);
    wchar_t name[32] = {};
    if (before == nullptr || !GetClassNameW(before, name, 32) || lstrcmpiW(name, L"Static") != 0) {
        return L"<none>";
    }
    return windowText(before);
}

// Opens Settings from the tray, adds an entry whose path comes from Browse, and closes.
void settingsWindow(const std::wstring& helper) {
    openMenu();
    keys({VK_UP, VK_UP, VK_UP, VK_RETURN});
    HWND window = nullptr;
    if (!waitFor([&] {
            window = FindWindowW(L"OrvantoWindow", L"Orvanto Settings");
            return window != nullptr && IsWindowVisible(window);
        })) {
        fail("Settings did not open");
    }
    if ((GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU) != 0) fail("it has a control box");
    HWND list = FindWindowExW(window, nullptr, L"ListBox", nullptr);
    HWND add = child(window, L"Button", L"Add");
    HWND close = child(window, L"Button", L"Close");
    HWND browse = child(window, L"Button", L"Browse");
    HWND del = child(window, L"Button", L"Delete");
    HWND apply = child(window, L"Button", L"Apply Changes");
    if (!list || !add || !close || !browse || !del || !apply) fail("a control is missing");
    const std::vector<std::string> sorted = {
        "Missing", "Notes", "Record & args",
        utf8(L"\u00dcn\u00efcode \u041f\u0440\u0438\u0432\u0435\u0442")};
    if (listRows(list) != sorted) fail("the list is not in alphabetical order");
    if (IsWindowEnabled(del) || IsWindowEnabled(apply)) fail("Delete or Apply starts enabled");
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui);
    if (gui.hwndFocus != list) fail("the list does not have the focus");
    if (GetNextDlgTabItem(window, list, FALSE) != add) fail("Tab from the list does not go to Add");
    screenshot("win-settings");
    step("Settings opens with its list sorted and focused");

    // The edit boxes in tab order: the name box, then the path box.
    HWND name = GetNextDlgTabItem(window, del, FALSE);
    HWND path = GetNextDlgTabItem(window, name, FALSE);
    if (labelOf(list) != L"Entries" || labelOf(name) != L"Name" || labelOf(path) != L"Path") {
        fail("screen readers would call the list, the name box and the path box \"" +
             utf8(labelOf(list)) + "\", \"" + utf8(labelOf(name)) + "\" and \"" +
             utf8(labelOf(path)) + "\"");
    }
    step("the list and the boxes have the names a screen reader reads");
    changesDpi(window, list);
    step("moved to a 192 dpi screen and back, Settings lays itself out again");
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Added entry"));
    SendMessageW(path, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed before browsing"));
    press(window, browse);
    HWND chooser = waitForDialog(L"Select File");
    Sleep(300);
    wchar_t firstFilter[128] = {};
    SendDlgItemMessageW(chooser, 1136, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(firstFilter));
    if (std::wstring(firstFilter) != L"Programs (*.exe)") fail("programs are not offered first");
    // Nothing chosen yet: it opens in the user's home folder, which its "Look in" box names (the
    // box's text crosses processes where a path asked for with CDM_GETFOLDERPATH would not).
    wchar_t openedIn[MAX_PATH] = {};
    wchar_t home[MAX_PATH] = {};
    const auto lookIn = SendDlgItemMessageW(chooser, 1137, CB_GETCURSEL, 0, 0);
    SendDlgItemMessageW(chooser, 1137, CB_GETLBTEXT, static_cast<WPARAM>(lookIn),
                        reinterpret_cast<LPARAM>(openedIn));
    SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, home);
    if (fs::path(openedIn) != fs::path(home).filename()) {
        fail("Browse opened in \"" + utf8(openedIn) + "\", not in " + utf8(home));
    }
    PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
    if (!waitFor([] { return FindWindowW(L"#32770", L"Select File") == nullptr; })) {
        fail("the dialog did not cancel");
    }
    if (windowText(path) != L"typed before browsing") fail("cancel changed the path box");
    press(window, browse);
    HWND dialog = waitForDialog(L"Select File");
    Sleep(300);
    SetDlgItemTextW(dialog, 1148, helper.c_str());  // the file name box
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    if (!waitFor([&] { return windowText(path) == helper; })) fail("Browse did not fill the path");
    step("Browse fills the path box, and cancelling leaves it");

    press(window, add);
    if (!waitFor([&] { return listRows(list).size() == 5; })) fail("Add did not add a row");
    if (listRows(list).front() != "Added entry") fail("the new row is not sorted into place");
    const std::wstring leftPath = windowText(path);
    press(window, close);
    if (!waitFor([&] { return !IsWindowVisible(window); })) fail("Close did not hide it");
    if (storedList() !=
        L"Added entry,Missing,Notes,Record & args," +
            std::wstring(L"\u00dcn\u00efcode \u041f\u0440\u0438\u0432\u0435\u0442")) {
        fail("the store's list is not in alphabetical order: " + utf8(storedList()));
    }
    step("Add and Close save the list in alphabetical order");
    if (storedValue(L"Record & args") !=
        std::pair<DWORD, std::wstring>(REG_EXPAND_SZ, L"\"%ORVANTO_HELPER%\" one \"two three\"")) {
        fail("Close wrote over a REG_EXPAND_SZ value it did not change");
    }
    step("a REG_EXPAND_SZ entry starts expanded and Close leaves it as it was");

    // Close freed the window; shown again, it is made anew as it was left.
    if (!waitFor([&] { return !IsWindow(window); })) fail("Close did not free the window");
    openMenu();
    keys({VK_UP, VK_UP, VK_UP, VK_RETURN});
    HWND again = nullptr;
    if (!waitFor([&] {
            again = FindWindowW(L"OrvantoWindow", L"Orvanto Settings");
            return again != nullptr && IsWindowVisible(again);
        })) {
        fail("Settings did not open again");
    }
    HWND list2 = FindWindowExW(again, nullptr, L"ListBox", nullptr);
    HWND del2 = child(again, L"Button", L"Delete");
    HWND name2 = del2 != nullptr ? GetNextDlgTabItem(again, del2, FALSE) : nullptr;
    HWND path2 = name2 != nullptr ? GetNextDlgTabItem(again, name2, FALSE) : nullptr;
    if (!list2 || !path2) fail("a control of the window made again is missing");
    if (listRows(list2).size() != 5 || listRows(list2).front() != "Added entry") {
        fail("the window made again does not list the entries");
    }
    if (windowText(name2) != L"Added entry" || windowText(path2) != leftPath) {
        fail("the window made again lost its boxes: " + utf8(windowText(name2)));
    }
    if (IsWindowEnabled(del2)) fail("Delete is on in the window made again");
    press(again, child(again, L"Button", L"Close"));
    if (!waitFor([&] { return !IsWindowVisible(again); })) fail("Close did not hide it again");
    step("Close frees the window, and Settings comes back with the rows and boxes as they were");
}

// Starts another orvanto.exe; the caller closes its process handle.
// A program started under Wine on a busy machine has taken more than fifteen seconds to run;
// a copy that then waits for the running copy takes its five seconds more.
constexpr int kStartsWithinMs = 30000;

PROCESS_INFORMATION startCopy(const fs::path& orvanto, const std::wstring& arguments = L"") {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + orvanto.wstring() + L"\"" + arguments;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        fail("cannot start orvanto.exe");
    }
    CloseHandle(process.hThread);
    return process;
}

DWORD exitCodeWithin(HANDLE process, DWORD ms, const std::string& what) {
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) fail(what + " runs on");
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    return code;
}

// The window the running copy published, once it names the process `id`.
HWND publishedBy(DWORD id, int ms = kStartsWithinMs) {
    HWND window = nullptr;
    const bool named = waitFor(
        [&] {
            DWORD owner = 0;
            window = orvanto::win32::publishedRunningCopy(&owner);
            return window != nullptr && owner == id;
        },
        ms);
    return named ? window : nullptr;
}

// What the installer does to end the running copy.
void askToEnd(HWND window) {
    PostMessageW(window, RegisterWindowMessageW(orvanto::win32::MainWindow::kSecondCopyMessage),
                 orvanto::win32::MainWindow::kPleaseEnd, 0);
}

// Another program's window with the running copy's class and caption, made after it, so that
// FindWindow returns it first. It runs its own message loop, and counts the hand-overs and end
// requests that reach it.
class Impostor {
public:
    Impostor() {
        thread_ = std::thread([this] {
            WNDCLASSW type{};
            type.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
                static const UINT ours =
                    RegisterWindowMessageW(orvanto::win32::MainWindow::kSecondCopyMessage);
                if (message == ours) {
                    auto* self =
                        reinterpret_cast<Impostor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
                    if (self != nullptr) ++self->received;
                    return 0;
                }
                return DefWindowProcW(window, message, w, l);
            };
            type.hInstance = GetModuleHandleW(nullptr);
            type.lpszClassName = orvanto::win32::MainWindow::kClassName;
            RegisterClassW(&type);
            HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, type.lpszClassName, L"Form1",
                                          WS_OVERLAPPED | WS_CAPTION, 0, 0, 100, 100, nullptr,
                                          nullptr, type.hInstance, nullptr);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            threadId_ = GetCurrentThreadId();
            window_ = window;
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            DestroyWindow(window);
        });
        if (!waitFor([this] { return window_ != nullptr; })) fail("the impostor has no window");
        if (FindWindowW(orvanto::win32::MainWindow::kClassName, L"Form1") != window_) {
            fail("FindWindow does not return the impostor first");
        }
    }
    ~Impostor() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    std::atomic<int> received{0};

private:
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<HWND> window_{nullptr};
};

// With the mutex held by another process of ours that published no window, a start says that
// the running copy does not answer, and ends with an error status without an icon.
void mutexHeldWithoutWindow(const fs::path& orvanto) {
    HANDLE held = CreateMutexW(nullptr, FALSE, orvanto::win32::MainWindow::kInstanceMutex);
    if (held == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) fail("cannot hold the mutex");
    const PROCESS_INFORMATION copy = startCopy(orvanto);
    if (!waitFor([] { return FindWindowW(L"#32770", L"Orvanto") != nullptr; }, kStartsWithinMs)) {
        screenshot("win-not-answering-missing");
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(copy.hProcess, &code);
        DWORD owner = 0;
        HWND main = FindWindowW(orvanto::win32::MainWindow::kClassName, nullptr);
        if (main != nullptr) GetWindowThreadProcessId(main, &owner);
        fail("no box for a running copy that does not answer (the copy " +
             (code == STILL_ACTIVE ? std::string("runs") : "ended with " + std::to_string(code)) +
             "; a main window " + (main == nullptr ? "is not there" : "is there, ") +
             (main == nullptr             ? ""
              : owner == copy.dwProcessId ? "the copy's"
                                          : "another's") +
             ")");
    }
    const Box box = waitForBox(L"Orvanto", "a running copy that does not answer");
    if (box.text != orvanto::win32::widen(orvanto::win32::WinSingleInstance::kNotAnswering)) {
        fail("the box says \"" + utf8(box.text) + "\"");
    }
    if (!box.icon) fail("the box shows no icon");
    DWORD owner = 0;
    GetWindowThreadProcessId(box.window, &owner);
    if (owner != copy.dwProcessId) fail("the box is not the new copy's");
    if (FindWindowW(orvanto::win32::MainWindow::kClassName, nullptr) != nullptr) {
        fail("the new copy made its main window");
    }
    screenshot("win-not-answering");
    dismiss(box, L"Orvanto");
    if (exitCodeWithin(copy.hProcess, 5000, "the copy that was not answered") == 0) {
        fail("the copy that was not answered ended with status 0");
    }
    CloseHandle(copy.hProcess);
    CloseHandle(held);
    step("with the mutex held and no window published, a start says so and ends with status 1");
}

// "Exit" with About open: the icon goes, and a new start becomes the running copy with its own
// icon instead of handing over to the copy that ends.
void startAfterExit(const fs::path& orvanto, HWND exiting) {
    const PROCESS_INFORMATION next = startCopy(orvanto);
    HWND window = publishedBy(next.dwProcessId);
    if (window == nullptr) {
        const bool ended = WaitForSingleObject(next.hProcess, 0) == WAIT_OBJECT_0;
        fail(ended ? "the new start handed over to the exiting copy and ended"
                   : "the new start published no window");
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    if (!waitFor([&] { return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE; })) {
        fail("the new running copy has no icon");
    }
    HWND settings = FindWindowW(L"OrvantoWindow", L"Orvanto Settings");
    if (settings != nullptr && IsWindowVisible(settings)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(settings, &owner);
        if (owner != next.dwProcessId) fail("the exiting copy showed its settings");
    }
    if (!IsWindow(exiting)) fail("the exiting copy's window went early");
    askToEnd(window);
    if (exitCodeWithin(next.hProcess, 10000, "the new running copy") != 0) {
        fail("the new running copy ended with an error");
    }
    CloseHandle(next.hProcess);
    step("after Exit under About, a new start became the running copy with its own icon");
}

// While the start-up box says what the store could not read, the installer's end requests end
// the program: the box closes, and the process ends well within the installer's 10 s.
void endDuringStartUpBox(const fs::path& orvanto) {
    const DWORD number = 7;
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                    nullptr);
    RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    RegCloseKey(key);
    const std::wstring list = storedList();
    storeValue(L"list", list + L",Number");

    const PROCESS_INFORMATION copy = startCopy(orvanto);
    const Box box = waitForBox(L"Orvanto", "a value that is not text", kStartsWithinMs);
    if (box.text.find(L"Number") == std::wstring::npos) {
        fail("the start-up box says \"" + utf8(box.text) + "\"");
    }
    HWND window = publishedBy(copy.dwProcessId, 1000);
    if (window == nullptr) fail("the copy under its start-up box published no window");
    screenshot("win-start-up-box");
    const auto asked = std::chrono::steady_clock::now();
    askToEnd(window);
    askToEnd(window);
    if (exitCodeWithin(copy.hProcess, 10000, "the copy asked to end under its start-up box") != 0) {
        fail("the copy asked to end ended with an error");
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    CloseHandle(copy.hProcess);
    if (FindWindowW(L"#32770", L"Orvanto") != nullptr) fail("the start-up box stayed");
    storeValue(L"list", list);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"Number");
    step("an end request under the start-up box ended the program in " +
         std::to_string(took.count()) + " ms");
}

// A second copy hands over to the running one, not to a lookalike window that FindWindow returns
// first, and the running copy shows its settings window; there a refused Add's box is owned by
// the window, which cannot be used while the box is up.
void secondCopy(const fs::path& orvanto) {
    HWND window = nullptr;
    {
        const Impostor impostor;
        const PROCESS_INFORMATION second = startCopy(orvanto);
        const DWORD code = exitCodeWithin(second.hProcess, kStartsWithinMs, "the second copy");
        CloseHandle(second.hProcess);
        if (code != 0) fail("the second copy ended with " + std::to_string(code));
        if (!waitFor([&] {
                window = FindWindowW(L"OrvantoWindow", L"Orvanto Settings");
                return window != nullptr && IsWindowVisible(window);
            })) {
            fail("the second start did not show the settings window");
        }
        if (impostor.received != 0) fail("the hand-over went to a lookalike window");
    }
    step(
        "a second start showed the running copy's settings window, not a lookalike's, and ended "
        "with status 0");

    HWND del = child(window, L"Button", L"Delete");
    HWND name = GetNextDlgTabItem(window, del, FALSE);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a,b"));
    press(window, child(window, L"Button", L"Add"));
    const Box box = waitForBox(L"Orvanto", "a name with a comma");
    if (GetWindow(box.window, GW_OWNER) != window) fail("the box is not owned by its window");
    if (IsWindowEnabled(window)) fail("the window can be used under its box");
    screenshot("win-owned-box");
    dismiss(box, L"Orvanto");
    if (!waitFor([&] { return IsWindowEnabled(window) != FALSE; })) fail("the window stays off");
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    press(window, child(window, L"Button", L"Close"));
    if (!waitFor([&] { return !IsWindowVisible(window); })) fail("Close did not hide it");
    step("a box belongs to the window that raised it");
}

// A running copy that hangs (its thread stopped) does not take the hand-over: a later start
// says so and ends with an error status, without an icon of its own.
void hungRunningCopy(const fs::path& orvanto) {
    HANDLE thread =
        OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(form1, nullptr));
    if (thread == nullptr || SuspendThread(thread) == static_cast<DWORD>(-1)) {
        fail("cannot stop the running copy");
    }
    const PROCESS_INFORMATION copy = startCopy(orvanto);
    const Box box = waitForBox(L"Orvanto", "a running copy that hangs", kStartsWithinMs);
    const bool said =
        box.text == orvanto::win32::widen(orvanto::win32::WinSingleInstance::kNotAnswering);
    DWORD owner = 0;
    GetWindowThreadProcessId(box.window, &owner);
    dismiss(box, L"Orvanto");
    const DWORD code = exitCodeWithin(copy.hProcess, 5000, "the copy that was not answered");
    CloseHandle(copy.hProcess);
    ResumeThread(thread);
    CloseHandle(thread);
    if (!said || owner != copy.dwProcessId)
        fail("the box is not the new copy's: " + utf8(box.text));
    if (code == 0) fail("the copy that was not answered ended with status 0");
    // The stopped copy may still show its settings once it runs again: it is closed here.
    Sleep(500);
    HWND settings = FindWindowW(L"OrvantoWindow", L"Orvanto Settings");
    if (settings != nullptr && IsWindowVisible(settings)) {
        press(settings, child(settings, L"Button", L"Close"));
        if (!waitFor([&] { return !IsWindowVisible(settings); })) fail("Close did not hide it");
    }
    if (!iconPresent()) fail("the running copy lost its icon");
    step("a start beside a running copy that hangs says so and ends with status 1");
}

HWND openAbout() {
    openMenu();
    keys({VK_UP, VK_UP, VK_RETURN});
    HWND about = nullptr;
    if (!waitFor([&] {
            about = FindWindowW(L"OrvantoWindow", L"About Orvanto");
            return about != nullptr && IsWindowVisible(about);
        })) {
        fail("About did not open");
    }
    return about;
}

HWND focusOf(HWND window) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui);
    return gui.hwndFocus;
}

// A key as the user would press it in `window`: to its focused control, or to `fallback` when
// the focus is elsewhere (as after a menu), as if the user had clicked there first.
void pressKey(HWND window, WORD key, HWND fallback = nullptr) {
    HWND target = focusOf(window);
    if (target == nullptr || !IsChild(window, target))
        target = fallback != nullptr ? fallback : window;
    PostMessageW(target, WM_KEYDOWN, key, 0);
    PostMessageW(target, WM_KEYUP, key, 0xC0000000);
}

// An error box that the user minimized: a click on the icon and a second start restore it and
// open nothing else. (That it takes the foreground too, as on Windows, which gives the program
// whose icon was clicked the right to it, is not checked here: Wine asks the window manager,
// which refuses the focus to a program that had no input of its own since, and a posted click
// is none.)
// What a start with `arguments` writes to its standard output and error, and its exit status.
struct Printed {
    std::string out;
    std::string err;
    DWORD status = 1;
};

Printed runPrinting(const fs::path& orvanto, const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherited, 1 << 16) ||
        !CreatePipe(&errRead, &errWrite, &inherited, 1 << 16)) {
        fail("cannot make pipes");
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + orvanto.wstring() + L"\" " + arguments;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        fail("cannot start orvanto.exe " + utf8(arguments));
    }
    CloseHandle(process.hThread);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    auto drain = [](HANDLE pipe) {
        std::string text;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            text.append(buffer, got);
        }
        CloseHandle(pipe);
        return text;
    };
    Printed printed;
    printed.out = drain(outRead);  // the usage fits a pipe's buffer: stderr cannot block it
    printed.err = drain(errRead);
    printed.status =
        exitCodeWithin(process.hProcess, kStartsWithinMs, "orvanto.exe " + utf8(arguments));
    CloseHandle(process.hProcess);
    return printed;
}

// --help and --version print and end with status 0; a wrong argument prints the usage on the
// standard error and ends with status 2. None of them touches the running copy.
void printingArguments(const fs::path& orvanto) {
    const struct {
        const wchar_t* arguments;
        const char* out;  // what the output starts with
        const char* err;  // and the error output
        DWORD status;
    } cases[] = {
        {L"--help", "Usage: orvanto [--menu | --settings | --help | --version]", "", 0},
        {L"--version", "Orvanto Version ", "", 0},
        {L"--bogus", "", "orvanto: unknown argument \"--bogus\"\nUsage: orvanto", 2},
        {L"--menu --settings", "", "orvanto: one argument at most", 2},
    };
    for (const auto& c : cases) {
        const Printed printed = runPrinting(orvanto, c.arguments);
        const std::string what = "orvanto.exe " + utf8(c.arguments);
        if (printed.status != c.status) {
            fail(what + " ended with " + std::to_string(printed.status));
        }
        if (printed.out.rfind(c.out, 0) != 0 || (*c.out == '\0') != printed.out.empty()) {
            fail(what + " printed \"" + printed.out + "\"");
        }
        if (printed.err.rfind(c.err, 0) != 0 || (*c.err == '\0') != printed.err.empty()) {
            fail(what + " printed on stderr \"" + printed.err + "\"");
        }
    }
    HWND settings = FindWindowW(L"OrvantoWindow", L"Orvanto Settings");
    if (settings != nullptr && IsWindowVisible(settings)) fail("a printing start showed Settings");
    if (visibleMenu() != nullptr) fail("a printing start opened the menu");
    step("--help and --version print with status 0; a wrong argument prints the usage, status 2");
}

// `orvanto.exe --menu` with a copy running: the later copy hands over the menu's request and
// ends, and the running copy opens its menu at the cursor with the first entry selected, so
// that Return alone starts it.
void menuFromKeyboard(const fs::path& orvanto, const fs::path& record, const std::wstring& helper) {
    SetCursorPos(300, 200);
    fs::remove(record);
    const PROCESS_INFORMATION later = startCopy(orvanto, L" --menu");
    const DWORD code = exitCodeWithin(later.hProcess, kStartsWithinMs, "the copy with --menu");
    CloseHandle(later.hProcess);
    if (code != 0) fail("the copy with --menu ended with " + std::to_string(code));
    if (!waitFor([] { return visibleMenu() != nullptr; })) fail("--menu opened no menu");
    HWND menu = visibleMenu();
    RECT at{};
    GetWindowRect(menu, &at);
    if (!(at.left <= 302 && 298 <= at.right && at.top <= 202 && 198 <= at.bottom)) {
        fail("the menu is not at the cursor: " + std::to_string(at.left) + "," +
             std::to_string(at.top));
    }
    auto* items = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
    if (!waitFor([&] {
            return items != nullptr && (GetMenuState(items, 0, MF_BYPOSITION) & MF_HILITE) != 0;
        })) {
        fail("the first entry is not selected");
    }
    screenshot("win-menu-from-keyboard");
    keys({VK_RETURN});
    const auto got = waitForRecord(record);
    if (got.args != std::vector<std::string>{utf8(helper)}) fail("Return started another entry");
    if (!waitFor([] { return visibleMenu() == nullptr; })) fail("the menu stayed open");
    step(
        "--menu opened the running copy's menu at the cursor, first entry selected; Return started "
        "it");
}

// With no copy running, `orvanto.exe --menu` starts as usual and opens the menu once its icon
// is up; Esc closes it and the program runs on.
void firstStartWithMenu(const fs::path& orvanto) {
    const PROCESS_INFORMATION first = startCopy(orvanto, L" --menu");
    form1 = publishedBy(first.dwProcessId);
    if (form1 == nullptr) fail("the start with --menu published no window");
    if (!waitFor(iconPresent, kStartsWithinMs)) fail("the start with --menu has no icon");
    if (!waitFor([] { return visibleMenu() != nullptr; }, kStartsWithinMs)) {
        fail("the start with --menu opened no menu");
    }
    keys({VK_ESCAPE});
    if (!waitFor([] { return visibleMenu() == nullptr; })) fail("Esc left the menu open");
    askToEnd(form1);
    if (exitCodeWithin(first.hProcess, 10000, "the copy started with --menu") != 0) {
        fail("the copy started with --menu ended with an error");
    }
    CloseHandle(first.hProcess);
    step("with no copy running, --menu brought the icon up and opened the menu");
}

void boxComesForward(const fs::path& orvanto) {
    openMenu();
    keys({VK_DOWN, VK_DOWN, VK_RETURN});
    const Box box = waitForBox(L"ERROR!", "a missing program");
    const std::vector<std::pair<std::string, std::function<void()>>> askers{
        {"a click on the icon", [] { trayMouse(WM_RBUTTONUP); }},
        {"a second start",
         [&] {
             const PROCESS_INFORMATION second = startCopy(orvanto);
             const DWORD code = exitCodeWithin(second.hProcess, kStartsWithinMs, "the copy");
             CloseHandle(second.hProcess);
             if (code != 0) fail("the second copy ended with " + std::to_string(code));
         }},
        {"a start with --menu",
         [&] {
             const PROCESS_INFORMATION second = startCopy(orvanto, L" --menu");
             const DWORD code = exitCodeWithin(second.hProcess, kStartsWithinMs, "the copy");
             CloseHandle(second.hProcess);
             if (code != 0) fail("the copy with --menu ended with " + std::to_string(code));
         }},
    };
    for (const auto& [asker, ask] : askers) {
        ShowWindow(box.window, SW_MINIMIZE);
        if (!waitFor([&] { return IsIconic(box.window) != FALSE; })) {
            fail("the box could not be minimized");
        }
        ask();
        if (!waitFor([&] { return !IsIconic(box.window) && IsWindowVisible(box.window); })) {
            fail(asker + " left the box minimized");
        }
        Sleep(200);
        if (visibleMenu() != nullptr) fail(asker + " opened the menu over the box");
        HWND settings = FindWindowW(L"OrvantoWindow", L"Orvanto Settings");
        if (settings != nullptr && IsWindowVisible(settings)) {
            fail(asker + " opened Settings over the box");
        }
        step(asker + " restored the minimized error box");
    }
    screenshot("win-box-forward");
    dismiss(box, L"ERROR!");
}

// The About window: its roles for Esc and Enter, "System Info..." without the tool, and
// "Exit" while it is open.
void aboutWindow(HANDLE process, const fs::path& orvanto) {
    HWND about = openAbout();
    if ((GetWindowLongW(about, GWL_STYLE) & WS_SYSMENU) != 0) fail("About has a control box");
    if (GetWindow(about, GW_OWNER) == nullptr) fail("About would show in the taskbar");
    HWND ok = child(about, L"Button", L"OK");
    HWND sysInfo = child(about, L"Button", L"&System Info...");
    if (ok == nullptr || sysInfo == nullptr) fail("About lacks its buttons");
    if (!waitFor([&] { return focusOf(about) == ok; })) fail("OK does not have the focus");
    if ((SendMessageW(ok, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0) {
        fail("OK does not show that it has the focus");
    }
    if ((GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK) != BS_DEFPUSHBUTTON) {
        fail("OK is not drawn as the default button");
    }
    screenshot("win-about");

    ShowWindow(about, SW_MINIMIZE);  // as a window manager or another program may
    if (!waitFor([&] { return IsIconic(about) != FALSE; })) fail("About could not be minimized");
    if (openAbout() != about) fail("a second About window opened");
    if (!waitFor([&] { return !IsIconic(about) && GetForegroundWindow() == about; })) {
        fail("About chosen again stayed minimized or in the background");
    }
    step("About minimized and chosen again is restored and in the foreground");
    {
        const Cover cover;
        openAbout();
        if (!waitFor([&] { return GetForegroundWindow() == about; })) {
            fail("About behind another window and chosen again stayed behind it");
        }
    }
    step("About behind another window and chosen again comes to the foreground");
    pressKey(about, VK_ESCAPE);
    if (!waitFor([&] { return !IsWindowVisible(about); })) fail("Esc did not press OK");
    step("About opens with OK focused, and Esc presses OK");

    about = openAbout();
    ok = child(about, L"Button", L"OK");
    sysInfo = child(about, L"Button", L"&System Info...");
    pressKey(about, VK_TAB);
    if (!waitFor([&] { return focusOf(about) == sysInfo; })) fail("Tab did not reach System Info");
    pressKey(about, VK_RETURN);
    const Box box = waitForBox(L"Orvanto", "System Info without the tool");
    if (box.text != L"System Information Is Unavailable At This Time") {
        fail("System Info box says \"" + utf8(box.text) + "\"");
    }
    if (box.icon) fail("the System Info box shows an icon");
    dismiss(box, L"Orvanto");
    if (!IsWindowVisible(about)) fail("Enter on System Info closed the window");
    step("Enter on System Info presses it: the tool is unavailable");

    openMenu();
    keys({VK_UP, VK_RETURN});
    if (!waitFor([] { return !iconPresent(); })) fail("Exit did not remove the icon");
    if (WaitForSingleObject(process, 500) != WAIT_TIMEOUT) fail("the process ended under About");
    startAfterExit(orvanto, form1);
    pressKey(about, VK_ESCAPE, ok);
    if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0)
        fail("dismissing About did not end it");
    step("Exit leaves About open without the icon; dismissing it ends the process");
}

// The program's own icon, as the shell draws it: its 32 × 32 image keeps the corners outside
// the rounded square transparent, and the square itself opaque.
void iconIsTransparentAtItsCorners(const fs::path& exe) {
    HMODULE module = LoadLibraryExW(exe.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) fail("cannot read orvanto.exe's resources");
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    if (icon == nullptr) fail("orvanto.exe has no 32 x 32 icon");
    ICONINFO info{};
    GetIconInfo(icon, &info);
    HDC screen = GetDC(nullptr);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = 32;
    format.bmiHeader.biHeight = -32;  // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> mask(32 * 32);
    const int rows = GetDIBits(screen, info.hbmMask, 0, 32, mask.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    DestroyIcon(icon);
    FreeLibrary(module);
    if (rows != 32) fail("cannot read the icon's mask");
    auto transparent = [&](int x, int y) {
        return (mask[static_cast<std::size_t>(y * 32 + x)] & 0xFFFFFF) != 0;
    };
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {1, 1}}) {
        if (!transparent(x, y))
            fail("the icon's corner " + std::to_string(x) + "," + std::to_string(y) + " is opaque");
    }
    for (auto [x, y] : {std::pair{16, 16}, {3, 16}, {16, 2}}) {
        if (transparent(x, y))
            fail("the icon is transparent at " + std::to_string(x) + "," + std::to_string(y));
    }
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 4) {
        std::puts("usage: driver ORVANTO_EXE RECORDARGS_EXE ARTEFACTS_FOLDER");
        return 2;
    }
    const fs::path orvanto = argv[1];
    const std::wstring helper = argv[2];
    artefacts = argv[3];
    const fs::path record = artefacts / "record";
    SetEnvironmentVariableW(L"ORVANTO_RECORD", record.wstring().c_str());
    const fs::path document = artefacts / "notes.txt";
    std::ofstream(document) << "a document, not a program";

    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VB and VBA Program Settings\\Orvanto");
    const std::wstring unicodeName = L"\u00dcn\u00efcode \u041f\u0440\u0438\u0432\u0435\u0442";
    // As an installer writes a path: a REG_EXPAND_SZ value with a variable in it.
    SetEnvironmentVariableW(L"ORVANTO_HELPER", helper.c_str());
    const std::wstring expandable = L"\"%ORVANTO_HELPER%\" one \"two three\"";
    storeValue(L"Record & args", expandable, REG_EXPAND_SZ);
    storeValue(L"Missing", L"C:\\no\\such\\program.exe");
    storeValue(L"Notes", document.wstring());
    storeValue(unicodeName, L"\"" + helper + L"\" unicode");
    storeValue(L"list", L"Record & args,Missing,Notes," + unicodeName);

    const PROCESS_INFORMATION process = startCopy(orvanto);
    if (!waitFor([] { return (form1 = FindWindowW(L"OrvantoForm1", L"Form1")) != nullptr; },
                 kStartsWithinMs)) {
        fail("no Form1 window");
    }
    if (publishedBy(process.dwProcessId) != form1) fail("Form1 is not the published window");
    if (IsWindowVisible(form1)) fail("Form1 is visible");
    if (!waitFor(iconPresent, kStartsWithinMs)) fail("no tray icon");
    step("Form1 is hidden and its icon is in the tray");
    std::ofstream(artefacts / "icon-added") << "the test script starts the tray host now";
    iconIsTransparentAtItsCorners(orvanto);
    step("the icon's corners are transparent");

    for (UINT code : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                      WM_RBUTTONDBLCLK, WM_MOUSEMOVE}) {
        trayMouse(code);
    }
    Sleep(300);
    if (visibleMenu() != nullptr) fail("a code other than the right-button release opened it");
    step("only the right-button release opens the menu");

    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 12, 16);  // over the tray, as a user would be
    openMenu();
    screenshot("win-tray-menu");
    keys({VK_DOWN, VK_RETURN});
    auto got = waitForRecord(record);
    if (got.args != std::vector<std::string>{utf8(helper), "one", "two three"}) {
        fail("wrong arguments");
    }
    if (got.facts["show"] != "2") fail("not started in show state 2");
    if (got.facts["iconic"] != "1") fail("not started minimized");
    step("the entry started minimized with its arguments");

    openMenu();
    keys({VK_DOWN, VK_DOWN, VK_RETURN});
    expectErrorBox("a missing program", true);
    openMenu();
    keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    expectErrorBox("a document", false);
    step("a missing program and a document show the error box");
    boxComesForward(orvanto);

    fs::remove(record);
    openMenu();
    keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    got = waitForRecord(record);
    if (got.args.size() != 2 || got.args[1] != "unicode") fail("unicode entry");
    step("a name in another script reaches its menu item and starts");

    settingsWindow(helper);
    fs::remove(record);
    openMenu();
    keys({VK_DOWN, VK_RETURN});
    got = waitForRecord(record);
    if (got.args != std::vector<std::string>{utf8(helper)}) fail("the added entry did not start");
    step("the menu starts the new entry from its new place");
    menuFromKeyboard(orvanto, record, helper);
    printingArguments(orvanto);

    NOTIFYICONDATAW gone{};
    gone.cbSize = sizeof gone;
    gone.hWnd = form1;
    gone.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &gone);  // as if Explorer had restarted without it
    if (iconPresent()) fail("the icon could not be taken away");
    PostMessageW(form1, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    if (!waitFor(iconPresent)) fail("the icon did not come back after TaskbarCreated");
    step("TaskbarCreated brings the icon back");

    secondCopy(orvanto);
    hungRunningCopy(orvanto);

    aboutWindow(process.hProcess, orvanto);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    if (code != 0) fail("exit code " + std::to_string(code));
    if (iconPresent()) fail("the icon is still in the tray");

    endDuringStartUpBox(orvanto);
    mutexHeldWithoutWindow(orvanto);
    firstStartWithMenu(orvanto);
    std::puts("PASS");
    return 0;
}
