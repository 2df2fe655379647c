// SPDX-License-Identifier: MIT
#include "win32/winwindow.h"

#include <shellapi.h>

#include <algorithm>

#include "win32/scopedwin.h"
#include "win32/utf.h"

namespace orvanto::win32 {

namespace {

using platform::ControlKind;

using Kind = platform::WindowEvent::Kind;

constexpr int kFirstId = 100;  // control i has the id kFirstId + i

// 0xRRGGBB to a COLORREF, 0x00BBGGRR, and back.
COLORREF colorRef(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
std::uint32_t rgbOf(COLORREF colour) {
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// Looked up when first needed: what came with Windows 10 1607 is used where it is there.
template <typename Function>
Function user32(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The colours a label or a frame's caption is drawn in, 0xRRGGBB, where the theme draws text in
// `themeText` on `themeFace`: on the window's own face, the control's colour or the face's
// text colour; else the control's colour or the theme's, on the theme's face.
struct TextColours {
    std::uint32_t text = 0;
    std::uint32_t background = 0;
};
TextColours textColours(const platform::WindowSpec& window, const platform::ControlSpec& control,
                        std::uint32_t themeText, std::uint32_t themeFace) {
    if (window.face) return {control.colour.value_or(window.faceText), *window.face};
    return {control.colour.value_or(themeText), themeFace};
}

int dpiOf(HWND window) {
    static const auto getDpiForWindow = user32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
    }
    return GetDeviceCaps(ScopedWindowDc(nullptr).get(), LOGPIXELSX);
}

}  // namespace

WinWindow::WinWindow(const platform::WindowSpec& layout, platform::WindowEventHandler onEvent,
                     HWND owner)
    : layout_(layout), onEvent_(std::move(onEvent)) {
    // A fixed single border and a caption; no system menu means no close, minimise or maximise.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | (layout.controlBox ? WS_SYSMENU : 0);
    // An owned window stays off the taskbar.
    create(kClassName, widen(layout.caption).c_str(), style,
           WS_EX_DLGMODALFRAME | (layout.takesDroppedFiles ? WS_EX_ACCEPTFILES : 0), nullptr,
           layout.showInTaskbar ? nullptr : owner);
    dpi_ = dpiOf(hwnd());
    if (layout.face) faceBrush_ = ScopedBrush(CreateSolidBrush(colorRef(*layout.face)));

    std::vector<std::size_t> order(layout.controls.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return layout.controls[a].tabIndex < layout.controls[b].tabIndex;
    });
    controls_.resize(layout.controls.size(), nullptr);
    brushes_.resize(layout.controls.size());
    for (std::size_t i : order) {
        const auto& c = layout.controls[i];
        const wchar_t* windowClass = L"STATIC";
        DWORD controlStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD exStyle = 0;
        switch (c.kind) {
            case ControlKind::ListBox:
                windowClass = L"LISTBOX";
                controlStyle |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
                exStyle = WS_EX_CLIENTEDGE;
                break;
            case ControlKind::Button:
                windowClass = L"BUTTON";
                controlStyle |=
                    WS_TABSTOP | (static_cast<int>(i) == layout.defaultButton ? BS_DEFPUSHBUTTON
                                                                              : BS_PUSHBUTTON);
                break;
            case ControlKind::TextBox:
                windowClass = L"EDIT";
                controlStyle |= WS_TABSTOP | ES_AUTOHSCROLL;
                exStyle = WS_EX_CLIENTEDGE;
                break;
            case ControlKind::Frame:
                windowClass = L"BUTTON";
                controlStyle |= BS_GROUPBOX;
                break;
            case ControlKind::Label:
                controlStyle |= SS_NOPREFIX;  // an "&" shows as typed
                controlStyle |= c.align == platform::Align::Centre  ? SS_CENTER
                                : c.align == platform::Align::Right ? SS_RIGHT
                                                                    : SS_LEFT;
                break;
            case ControlKind::Line:
                controlStyle |= SS_ETCHEDHORZ;
                break;
        }
        if (!c.accessibleName.empty()) {
            // Screen readers call a box or a list by the static text just before it among its
            // siblings: an empty-sized one holds the name. It takes no part in Tab.
            CreateWindowExW(0, L"STATIC", widen(c.accessibleName).c_str(),
                            WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0, 0, 0, hwnd(), nullptr,
                            GetModuleHandleW(nullptr), nullptr);
        }
        controls_[i] = CreateWindowExW(exStyle, windowClass, widen(c.text).c_str(), controlStyle, 0,
                                       0, 0, 0, hwnd(), reinterpret_cast<HMENU>(kFirstId + i),
                                       GetModuleHandleW(nullptr), nullptr);
        if (c.kind == ControlKind::Line) {
            brushes_[i] =
                ScopedBrush(CreateSolidBrush(colorRef(c.colour.value_or(layout.faceText))));
        }
    }
    // A frame is drawn beneath the controls inside it; it takes no part in Tab either way.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (layout.controls[i].kind == ControlKind::Frame) {
            SetWindowPos(controls_[i], HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    place();
    if (layout.centred) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        RECT frame{};
        GetWindowRect(hwnd(), &frame);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        SetWindowPos(hwnd(), nullptr, work.left + (work.right - work.left - width) / 2,
                     work.top + (work.bottom - work.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void WinWindow::place() {
    auto px = [this](int twips) { return platform::twipsToPixels(twips, dpi_); };
    // The client area as laid out, whatever the frame around it measures at this DPI.
    SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RECT frame{};
    RECT client{};
    GetWindowRect(hwnd(), &frame);
    GetClientRect(hwnd(), &client);
    SetWindowPos(hwnd(), nullptr, 0, 0,
                 px(layout_.clientWidth) + (frame.right - frame.left) - client.right,
                 px(layout_.clientHeight) + (frame.bottom - frame.top) - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The fonts made for the last DPI go once no control draws with them.
    const auto oldFonts = std::move(fonts_);
    fonts_.clear();
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const auto& c = layout_.controls[i];
        int left = c.rect.left;
        int top = c.rect.top;
        if (c.parent >= 0) {  // frames hold no windows here: place by the frame's corner
            left += layout_.controls[static_cast<std::size_t>(c.parent)].rect.left;
            top += layout_.controls[static_cast<std::size_t>(c.parent)].rect.top;
        }
        HWND child = controls_[i];
        HFONT childFont = font(platform::fontOf(layout_, c));
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(childFont), TRUE);
        int width = px(c.rect.width);
        // A line is as thick as it says at 96 dpi, and thicker on denser screens.
        int height =
            c.kind == ControlKind::Line ? MulDiv(c.lineWidth, dpi_, 96) : px(c.rect.height);
        if (c.autoSize) {
            const ScopedWindowDc dc(child);
            const ScopedSelection selected(dc.get(), childFont);
            const std::wstring text = widen(c.text);
            SIZE size{};
            GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
            width = size.cx;
            height = size.cy;
        }
        SetWindowPos(child, nullptr, px(left), px(top), width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(hwnd(), nullptr, TRUE);
}

WinWindow::~WinWindow() {
    // Destroying sends messages of its own (focus, selection): none may reach the window's owner,
    // which is going away too.
    onEvent_ = nullptr;
    if (hwnd() != nullptr) DestroyWindow(hwnd());
    // The fonts and brushes go after the controls that drew with them.
}

void WinWindow::report(platform::WindowEvent::Kind kind, int control, std::string file) {
    if (onEvent_) onEvent_({kind, control, std::move(file)});
}

int WinWindow::indexOf(HWND control) const {
    const auto at = std::find(controls_.begin(), controls_.end(), control);
    return at == controls_.end() ? -1 : static_cast<int>(at - controls_.begin());
}

HFONT WinWindow::font(const platform::Font& wanted) {
    for (auto& [layout, handle] : fonts_) {
        if (layout.face == wanted.face && layout.points == wanted.points &&
            layout.bold == wanted.bold) {
            return handle.get();
        }
    }
    HFONT made = CreateFontW(-MulDiv(static_cast<int>(wanted.points * 100 + 0.5), dpi_, 7200), 0, 0,
                             0, wanted.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, widen(wanted.face).c_str());
    fonts_.emplace_back(wanted, ScopedFont(made));
    return made;
}

LRESULT WinWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORSTATIC) {
        const int index = indexOf(reinterpret_cast<HWND>(lParam));
        if (index >= 0) {
            const auto i = static_cast<std::size_t>(index);
            const auto colours =
                textColours(layout_, layout_.controls[i], rgbOf(GetSysColor(COLOR_WINDOWTEXT)),
                            rgbOf(GetSysColor(COLOR_BTNFACE)));
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, colorRef(colours.text));
            SetBkColor(dc, colorRef(colours.background));
            SetBkMode(dc, TRANSPARENT);
            HBRUSH fill = brushes_[i] ? brushes_[i].get() : faceBrush_.get();
            return reinterpret_cast<LRESULT>(fill != nullptr ? fill
                                                             : GetSysColorBrush(COLOR_BTNFACE));
        }
    }
    if (faceBrush_ && (message == WM_CTLCOLORBTN || message == WM_CTLCOLORSTATIC)) {
        return reinterpret_cast<LRESULT>(faceBrush_.get());  // around a button's corners
    }
    if (message == WM_ERASEBKGND && faceBrush_) {
        RECT client{};
        GetClientRect(hwnd(), &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, faceBrush_.get());
        return 1;
    }
    if (message == WM_DPICHANGED) {
        // Moved to a screen of another density: the layout again, in its pixels and fonts.
        dpi_ = LOWORD(wParam);
        if (const auto* suggested = reinterpret_cast<const RECT*>(lParam); suggested != nullptr) {
            SetWindowPos(hwnd(), nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        place();
        return 0;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) &&
        lParam == 0) {
        // Enter and Esc, as the dialog manager reports them.
        report(LOWORD(wParam) == IDOK ? Kind::Enter : Kind::Escape, indexOf(GetFocus()));
        return 0;
    }
    if (message == WM_COMMAND) {
        const int index = static_cast<int>(LOWORD(wParam)) - kFirstId;
        const UINT code = HIWORD(wParam);
        if (index >= 0 && index < static_cast<int>(controls_.size()) &&
            (code == BN_CLICKED || code == LBN_SELCHANGE)) {
            report(code == BN_CLICKED ? Kind::Clicked : Kind::RowChosen, index);
            return 0;
        }
    }
    if (message == WM_DROPFILES) {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        std::wstring file(static_cast<std::size_t>(DragQueryFileW(drop, 0, nullptr, 0)) + 1, L'\0');
        file.resize(DragQueryFileW(drop, 0, file.data(), static_cast<UINT>(file.size())));
        DragFinish(drop);
        if (!file.empty()) report(Kind::FileDropped, -1, narrow(file));
        return 0;
    }
    if (message == WM_CLOSE) {
        report(Kind::CloseRequested, -1);
        return 0;  // the windows decide; the window itself is never destroyed by a close
    }
    return Window::handle(message, wParam, lParam);
}

void bringToFront(HWND window) {
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    // Allowed: the user has just clicked our icon or chosen from our menu, or the copy they
    // started handed over, which gives us the foreground.
    SetForegroundWindow(window);
}

void WinWindow::show() {
    bringToFront(hwnd());
    // The focused control shows its focus from the start, not only once a key moved it.
    SendMessageW(hwnd(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

void WinWindow::hide() {
    ShowWindow(hwnd(), SW_HIDE);
}

std::string WinWindow::text(int control) const {
    HWND child = this->control(control);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
    return narrow(text);
}

void WinWindow::setText(int control, std::string_view text) {
    SetWindowTextW(this->control(control), widen(text).c_str());
}

bool WinWindow::enabled(int control) const {
    return IsWindowEnabled(this->control(control)) != FALSE;
}

void WinWindow::setEnabled(int control, bool enabled) {
    EnableWindow(this->control(control), enabled ? TRUE : FALSE);
}

void WinWindow::setFocus(int control) {
    SetFocus(this->control(control));
}

void WinWindow::listInsert(int control, int row, std::string_view text) {
    SendMessageW(this->control(control), LB_INSERTSTRING, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(widen(text).c_str()));
}

void WinWindow::listRemove(int control, int row) {
    SendMessageW(this->control(control), LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    SendMessageW(this->control(control), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void WinWindow::listClear(int control) {
    SendMessageW(this->control(control), LB_RESETCONTENT, 0, 0);
}

void WinWindow::listSetRows(int control, const std::vector<std::string>& rows) {
    HWND list = this->control(control);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::size_t characters = 0;
    for (const auto& row : rows) characters += row.size() + 1;
    SendMessageW(list, LB_INITSTORAGE, rows.size(), characters * sizeof(wchar_t));
    for (const auto& row : rows) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(row).c_str()));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

int WinWindow::listIndex(int control) const {
    const LRESULT row = SendMessageW(this->control(control), LB_GETCURSEL, 0, 0);
    return row == LB_ERR ? -1 : static_cast<int>(row);
}

void WinWindow::listSelect(int control, int row) {
    // The list box sends no LBN_SELCHANGE for a selection its owner makes.
    SendMessageW(this->control(control), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void WinWindow::repaint(int control) {
    InvalidateRect(this->control(control), nullptr, TRUE);
}

}  // namespace orvanto::win32
