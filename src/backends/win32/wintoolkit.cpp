// SPDX-License-Identifier: MIT
#include "win32/wintoolkit.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/menutext.h"
#include "productinfo.h"
#include "win32/scopedwin.h"
#include "win32/utf.h"
#include "win32/winwindow.h"

namespace orvanto::win32 {

namespace {

// comdlg32 and the DLLs it pulls in cost a third of the start and of the private memory, for a
// dialog that most runs never show: it is loaded, from the system folder only, on the first
// Browse.
decltype(&GetOpenFileNameW) openFileDialog() {
    static const auto function = [] {
        HMODULE module = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return module == nullptr
                   ? nullptr
                   : reinterpret_cast<decltype(&GetOpenFileNameW)>(
                         reinterpret_cast<void*>(GetProcAddress(module, "GetOpenFileNameW")));
    }();
    if (function == nullptr) {
        throw std::runtime_error("the file dialog cannot be loaded (comdlg32.dll)");
    }
    return function;
}

// A thread timer runs a TIMERPROC, which knows only the timer's id: the handlers wait here.
class WinTimer final : public platform::Timer {
public:
    WinTimer(std::chrono::milliseconds after, std::function<void()> handler) {
        const auto time = std::clamp<std::chrono::milliseconds::rep>(
            after.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
        id_ = SetTimer(nullptr, 0, static_cast<UINT>(time), &WinTimer::fire);
        if (id_ != 0) waiting()[id_] = {std::move(handler), this};  // else it never runs
    }
    ~WinTimer() override {
        if (id_ == 0) return;  // it has run
        KillTimer(nullptr, id_);
        waiting().erase(id_);
    }
    WinTimer(const WinTimer&) = delete;
    WinTimer& operator=(const WinTimer&) = delete;

private:
    struct Waiting {
        std::function<void()> handler;
        WinTimer* timer;
    };
    static std::map<UINT_PTR, Waiting>& waiting() {
        static std::map<UINT_PTR, Waiting> handlers;
        return handlers;
    }
    static void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);  // once; the id may be given to a later timer
        const auto found = waiting().find(id);
        if (found == waiting().end()) return;
        const auto handler = std::move(found->second.handler);  // it may destroy its timer
        found->second.timer->id_ = 0;
        waiting().erase(found);
        try {
            handler();
        } catch (...) {
            // The core's handlers catch what they throw; nothing unwinds into the dispatcher.
        }
    }

    UINT_PTR id_ = 0;
};

}  // namespace

ScopedMenu WinToolkit::makeMenu(const std::vector<platform::MenuItem>& items) {
    ScopedMenu menu(CreatePopupMenu());
    std::vector<std::string> programs;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].visible) continue;
        const std::wstring text = widen(platform::literalMenuCaption(items[i].caption));
        AppendMenuW(menu.get(), MF_STRING, i + 1, text.c_str());
        if (items[i].program.empty()) continue;
        programs.push_back(items[i].program);
        if (HBITMAP bitmap = icons_.bitmapFor(items[i].program)) {
            MENUITEMINFOW icon{};
            icon.cbSize = sizeof icon;
            icon.fMask = MIIM_BITMAP;
            icon.hbmpItem = bitmap;
            SetMenuItemInfoW(menu.get(), static_cast<UINT>(i + 1), FALSE, &icon);
        }
    }
    icons_.keepOnly(programs);
    return menu;
}

int WinToolkit::popupMenu(const std::vector<platform::MenuItem>& items,
                          platform::MenuOpening opening) {
    const ScopedMenu menu = makeMenu(items);
    POINT pointer{};
    GetCursorPos(&pointer);
    // WORKAROUND: a popup menu of a window that is not in the foreground does not close when the
    // user clicks elsewhere, and without the posted WM_NULL it opens again only on the second
    // click (Microsoft KB135788, "PRB: Menus for Notification Icons Do Not Work Correctly").
    SetForegroundWindow(window_.hwnd());
    // From the keyboard, the menu's own loop finds a Down key waiting and selects the first item
    // with it, as a menu opened with the keyboard does.
    if (opening == platform::MenuOpening::Keyboard) {
        PostMessageW(window_.hwnd(), WM_KEYDOWN, VK_DOWN, 0);
    }
    const int chosen =
        static_cast<int>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY, pointer.x,
                                        pointer.y, 0, window_.hwnd(), nullptr));
    PostMessageW(window_.hwnd(), WM_NULL, 0, 0);
    return chosen - 1;
}

void WinToolkit::messageBox(const std::string& text, const std::string& title,
                            platform::MessageStyle style, const platform::NativeWindow* owner) {
    // Owned, the box is modal to its window: nothing there can be pressed while it is up.
    const auto* window = dynamic_cast<const WinWindow*>(owner);
    MessageBoxW(window != nullptr ? window->hwnd() : window_.hwnd(), widen(text).c_str(),
                widen(title.empty() ? product::kTitle : title).c_str(),
                style == platform::MessageStyle::Critical ? MB_ICONERROR : MB_OK);
}

std::unique_ptr<platform::NativeWindow> WinToolkit::createWindow(
    const platform::WindowSpec& layout, platform::WindowEventHandler onEvent) {
    return std::make_unique<WinWindow>(layout, std::move(onEvent), window_.hwnd());
}

bool WinToolkit::openFile(platform::FileDialog& dialog) {
    const auto getOpenFileName = openFileDialog();
    using namespace std::string_view_literals;
    // Filters are pairs of NUL-terminated texts, a name and its patterns, ended by one more NUL.
    std::wstring filter;
    for (const auto kind : dialog.filters) {
        switch (kind) {
            case platform::FileFilter::Programs:
                filter += L"Programs (*.exe)\0*.exe\0"sv;
                break;
            case platform::FileFilter::Applications:
                filter += L"Shortcuts (*.lnk)\0*.lnk\0"sv;
                break;
            case platform::FileFilter::Any:
                filter += L"All files (*.*)\0*.*\0"sv;
                break;
        }
    }
    filter += L'\0';
    // The last file's folder (the dialog opens there by itself, from the file's path), else where
    // a file was last chosen, else the user's home folder.
    std::wstring folder = widen(dialog.folder);
    wchar_t home[MAX_PATH] = {};
    if (folder.empty() &&
        SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, home))) {
        folder = home;
    }
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring last = widen(dialog.fileName);
    std::copy(last.begin(),
              last.begin() + static_cast<std::ptrdiff_t>(std::min(last.size(), file.size() - 1)),
              file.begin());
    const std::wstring title = widen(dialog.title);
    const std::wstring extension = widen(dialog.defaultExtension);

    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = GetActiveWindow();
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrTitle = title.c_str();
    request.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // A chosen shortcut comes back as itself: the starter reads its target and arguments, which
    // the dialog's own dereferencing would drop.
    request.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                    OFN_NOCHANGEDIR | OFN_NODEREFERENCELINKS;
    if (!getOpenFileName(&request)) {
        return false;
    }
    dialog.fileName = narrow(file.data());
    if (request.nFileOffset > 0) {
        dialog.folder = narrow(std::wstring_view(file.data(), request.nFileOffset));
    }
    return true;
}

bool WinToolkit::dialogMessage(MSG& message) {
    if (message.hwnd == nullptr) return false;
    HWND top = GetAncestor(message.hwnd, GA_ROOT);
    wchar_t name[32] = {};
    GetClassNameW(top, name, 32);
    return lstrcmpW(name, WinWindow::kClassName) == 0 && IsDialogMessageW(top, &message);
}

std::unique_ptr<platform::Timer> WinToolkit::startTimer(std::chrono::milliseconds after,
                                                        std::function<void()> handler) {
    return std::make_unique<WinTimer>(after, std::move(handler));
}

bool WinToolkit::raiseWaiting() {
    // Our boxes and dialogs are the dialog-class windows of this thread; the one the user can
    // answer is the one still enabled (a box disables the dialog it is modal to). The thread's
    // windows come top first.
    struct Search {
        HWND found = nullptr;
    } search;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (lstrcmpW(name, L"#32770") != 0 || !IsWindowVisible(window) ||
                !IsWindowEnabled(window)) {
                return TRUE;
            }
            reinterpret_cast<Search*>(found)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return false;
    // A box's window comes back with it, so that the box is not left alone on the screen.
    if (HWND owner = GetWindow(search.found, GW_OWNER); owner != nullptr && IsIconic(owner)) {
        ShowWindow(owner, SW_RESTORE);
    }
    bringToFront(search.found);
    return true;
}

namespace {

// The tasks later() holds, by the thread timer that runs each.
std::map<UINT_PTR, std::function<void()>>& laterTasks() {
    static std::map<UINT_PTR, std::function<void()>> tasks;
    return tasks;
}

void CALLBACK runLater(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    auto& tasks = laterTasks();
    const auto found = tasks.find(timer);
    if (found == tasks.end()) return;
    const auto task = std::move(found->second);
    tasks.erase(found);
    if (task) task();
}

}  // namespace

void WinToolkit::later(std::function<void()> task) {
    // A thread timer: every message loop of the thread dispatches it, a box's or a menu's too.
    const UINT_PTR timer = SetTimer(nullptr, 0, 0, runLater);
    if (timer == 0) return;  // no timer left: the task's work stays undone, nothing is lost
    laterTasks()[timer] = std::move(task);
}

void WinToolkit::endAfterLastWindow() {
    PostQuitMessage(0);
}

}  // namespace orvanto::win32
