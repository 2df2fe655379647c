// SPDX-License-Identifier: MIT
#include "platform/win32/winwindow.h"

#include <algorithm>

#include "platform/win32/scopedwin.h"
#include "platform/win32/utf.h"

namespace orvanto::win32 {

namespace {

using platform::ControlKind;

using Kind = platform::WindowEvent::Kind;

constexpr int kFirstId = 100;  // control i has the id kFirstId + i

}  // namespace

WinWindow::WinWindow(const platform::WindowSpec& layout, platform::WindowEventHandler onEvent,
                     HWND owner)
    : onEvent_(std::move(onEvent)) {
    dpi_ = GetDeviceCaps(ScopedWindowDc(nullptr).get(), LOGPIXELSX);
    auto px = [this](int twips) { return platform::twipsToPixels(twips, dpi_); };

    // A fixed single border and a caption; no system menu means no close, minimise or maximise.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | (layout.controlBox ? WS_SYSMENU : 0);
    // An owned window stays off the taskbar.
    create(kClassName, widen(layout.caption).c_str(), style, WS_EX_DLGMODALFRAME, nullptr,
           layout.showInTaskbar ? nullptr : owner);
    RECT frame{0, 0, px(layout.clientWidth), px(layout.clientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    SetWindowPos(hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (layout.centred) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        SetWindowPos(hwnd(), nullptr, work.left + (work.right - work.left - width) / 2,
                     work.top + (work.bottom - work.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    std::vector<std::size_t> order(layout.controls.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return layout.controls[a].tabIndex < layout.controls[b].tabIndex;
    });
    controls_.resize(layout.controls.size(), nullptr);
    colours_.resize(layout.controls.size(), 0);
    brushes_.resize(layout.controls.size());
    for (std::size_t i : order) {
        const auto& c = layout.controls[i];
        int left = c.rect.left;
        int top = c.rect.top;
        if (c.parent >= 0) {  // frames hold no windows here: place by the frame's corner
            left += layout.controls[static_cast<std::size_t>(c.parent)].rect.left;
            top += layout.controls[static_cast<std::size_t>(c.parent)].rect.top;
        }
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
        const int height = c.kind == ControlKind::Line ? c.lineWidth : px(c.rect.height);
        HWND child = CreateWindowExW(exStyle, windowClass, widen(c.text).c_str(), controlStyle,
                                     px(left), px(top), px(c.rect.width), height, hwnd(),
                                     reinterpret_cast<HMENU>(kFirstId + i),
                                     GetModuleHandleW(nullptr), nullptr);
        HFONT childFont = font(platform::fontOf(layout, c));
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(childFont), FALSE);
        if (c.autoSize) {
            const ScopedWindowDc dc(child);
            const ScopedSelection selected(dc.get(), childFont);
            const std::wstring text = widen(c.text);
            SIZE size{};
            GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
            SetWindowPos(child, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        }
        controls_[i] = child;
        // 0xRRGGBB to a COLORREF, 0x00BBGGRR.
        colours_[i] = RGB((c.colour >> 16) & 0xFF, (c.colour >> 8) & 0xFF, c.colour & 0xFF);
        if (c.kind == ControlKind::Line) brushes_[i] = ScopedBrush(CreateSolidBrush(colours_[i]));
    }
    // A frame is drawn beneath the controls inside it; it takes no part in Tab either way.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (layout.controls[i].kind == ControlKind::Frame) {
            SetWindowPos(controls_[i], HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
}

WinWindow::~WinWindow() {
    // Destroying sends messages of its own (focus, selection): none may reach the window's owner,
    // which is going away too.
    onEvent_ = nullptr;
    if (hwnd() != nullptr) DestroyWindow(hwnd());
    // The fonts and brushes go after the controls that drew with them.
}

void WinWindow::report(platform::WindowEvent::Kind kind, int control) {
    if (onEvent_) onEvent_({kind, control});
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
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, colours_[static_cast<std::size_t>(index)]);
            SetBkMode(dc, TRANSPARENT);
            HBRUSH fill = brushes_[static_cast<std::size_t>(index)].get();
            return reinterpret_cast<LRESULT>(fill != nullptr ? fill
                                                             : GetSysColorBrush(COLOR_BTNFACE));
        }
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
    if (message == WM_CLOSE) {
        report(Kind::CloseRequested, -1);
        return 0;  // the windows decide; the window itself is never destroyed by a close
    }
    return Window::handle(message, wParam, lParam);
}

void WinWindow::show() {
    ShowWindow(hwnd(), SW_SHOW);
    SetForegroundWindow(hwnd());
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

int WinWindow::listIndex(int control) const {
    const LRESULT row = SendMessageW(this->control(control), LB_GETCURSEL, 0, 0);
    return row == LB_ERR ? -1 : static_cast<int>(row);
}

void WinWindow::repaint(int control) {
    InvalidateRect(this->control(control), nullptr, TRUE);
}

}  // namespace orvanto::win32
