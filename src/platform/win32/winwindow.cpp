// SPDX-License-Identifier: MIT
#include "platform/win32/winwindow.h"

#include <algorithm>

#include "platform/win32/utf.h"

namespace orvanto::win32 {

namespace {

using platform::ControlKind;

// Builds a native window with its child controls from a layout, then translates between control
// indexes and window handles. The constructor creates everything, and controls_, colours_ and
// brushes_ run parallel to the layout's controls, so one index serves all three. User input
// arrives in handle(), which reports it by index through onControl_; the other public methods look
// the handle up and act on the child directly. Fonts and line brushes belong to this object and
// live until the destructor.
constexpr int kFirstId = 100;  // control i has the id kFirstId + i

// The font the classic forms use where a control names none.
const platform::Font kDefaultFont{"MS Sans Serif", 8.25, false};

}  // namespace

WinWindow::WinWindow(const platform::WindowSpec& layout, platform::ControlHandler onControl,
                     HWND owner)
    : onControl_(std::move(onControl)),
      defaultButton_(layout.defaultButton),
      cancelButton_(layout.cancelButton) {
    // The DPI must be known before the first px() or font() call, as both scale by it. At 96 dpi,
    // 1500 twips become 1500 * 96 / 1440 = 100 pixels.
    HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    auto px = [this](int twips) { return MulDiv(twips, dpi_, 1440); };

    // A fixed single border and a caption; no system menu means no close, minimise or maximise.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | (layout.controlBox ? WS_SYSMENU : 0);
    // An owned window stays off the taskbar.
    create(L"OrvantoWindow", widen(layout.caption).c_str(), style, WS_EX_DLGMODALFRAME, nullptr,
           layout.showInTaskbar ? nullptr : owner);
    // The layout gives the client area, while SetWindowPos wants the outer size.
    // AdjustWindowRectEx moves left and top below zero to make room for border and caption, so the
    // size is the difference of the edges, not right and bottom alone.
    RECT frame{0, 0, px(layout.clientWidth), px(layout.clientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    SetWindowPos(hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (layout.centred) {
        // The work area leaves out the taskbar and need not start at 0, hence the added left and
        // top. With a work area 1920 wide from 0 and a window 400 wide, left is (1920 - 400) / 2 =
        // 760.
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        SetWindowPos(hwnd(), nullptr, work.left + (work.right - work.left - width) / 2,
                     work.top + (work.bottom - work.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Tab follows the order in which the children are created, so they are created by tabIndex.
    // Tab indexes 2, 0, 1 give the creation order 1, 2, 0; equal ones keep their layout order
    // because the sort is stable.
    std::vector<std::size_t> order(layout.controls.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return layout.controls[a].tabIndex < layout.controls[b].tabIndex;
    });
    // Sized in advance because the loop below fills the slots by layout index, not in sequence.
    controls_.resize(layout.controls.size(), nullptr);
    colours_.resize(layout.controls.size(), 0);
    brushes_.resize(layout.controls.size(), nullptr);
    for (std::size_t i : order) {
        const auto& c = layout.controls[i];
        int left = c.rect.left;
        int top = c.rect.top;
        // Only one level is added: the frame's own parent is not followed. A control at 240 in a
        // frame at 120 lands at 360 twips, 24 pixels at 96 dpi.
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
                // Without LBS_NOTIFY the list would send no LBN_SELCHANGE, and handle() would
                // never hear of a choice. LBS_NOINTEGRALHEIGHT keeps the layout's height instead
                // of shrinking it to whole rows.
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
        // A line's thickness is in pixels already, so it must not pass through px().
        const int height = c.kind == ControlKind::Line ? c.lineWidth : px(c.rect.height);
        HWND child = CreateWindowExW(exStyle, windowClass, widen(c.text).c_str(), controlStyle,
                                     px(left), px(top), px(c.rect.width), height, hwnd(),
                                     reinterpret_cast<HMENU>(kFirstId + i),
                                     GetModuleHandleW(nullptr), nullptr);
        HFONT childFont = font(c.font.face.empty() ? kDefaultFont : c.font);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(childFont), FALSE);
        if (c.autoSize) {
            // A new device context holds the system font, so the control's own must be selected
            // before measuring, and the old one put back before the release. The measured size is
            // in pixels and replaces the layout's.
            HDC dc = GetDC(child);
            HGDIOBJ old = SelectObject(dc, childFont);
            const std::wstring text = widen(c.text);
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            SelectObject(dc, old);
            ReleaseDC(child, dc);
            SetWindowPos(child, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        }
        controls_[i] = child;
        // 0xRRGGBB to a COLORREF, 0x00BBGGRR.
        colours_[i] = RGB((c.colour >> 16) & 0xFF, (c.colour >> 8) & 0xFF, c.colour & 0xFF);
        // Other kinds keep a null brush, which handle() takes to mean the button-face colour.
        if (c.kind == ControlKind::Line) brushes_[i] = CreateSolidBrush(colours_[i]);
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
    onControl_ = nullptr;
    // The window goes before the fonts and brushes, since its children use them until they are
    // destroyed.
    if (hwnd() != nullptr) DestroyWindow(hwnd());
    for (auto& [layout, handle] : fonts_) DeleteObject(handle);
    for (HBRUSH brush : brushes_) {
        if (brush != nullptr) DeleteObject(brush);
    }
}

int WinWindow::indexOf(HWND control) const {
    const auto at = std::find(controls_.begin(), controls_.end(), control);
    return at == controls_.end() ? -1 : static_cast<int>(at - controls_.begin());
}

// Returns a cached font when face, size and weight all match, else makes one and keeps it. Callers
// must not delete the result: several controls may share it.
HFONT WinWindow::font(const platform::Font& wanted) {
    for (auto& [layout, handle] : fonts_) {
        if (layout.face == wanted.face && layout.points == wanted.points &&
            layout.bold == wanted.bold) {
            return handle;
        }
    }
    // The size is rounded to hundredths of a point, 7200 to the inch: 8.25 points give 825 * 96 /
    // 7200 = 11 pixels at 96 dpi. The minus sign asks for character height rather than cell
    // height.
    HFONT made = CreateFontW(-MulDiv(static_cast<int>(wanted.points * 100 + 0.5), dpi_, 7200), 0, 0,
                             0, wanted.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, widen(wanted.face).c_str());
    fonts_.emplace_back(wanted, made);
    return made;
}

LRESULT WinWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // Disabled edit boxes send this message too, so they also get the stored text colour and the
    // button-face background.
    if (message == WM_CTLCOLORSTATIC) {
        const int index = indexOf(reinterpret_cast<HWND>(lParam));
        if (index >= 0) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, colours_[static_cast<std::size_t>(index)]);
            SetBkMode(dc, TRANSPARENT);
            HBRUSH fill = brushes_[static_cast<std::size_t>(index)];
            return reinterpret_cast<LRESULT>(fill != nullptr ? fill
                                                             : GetSysColorBrush(COLOR_BTNFACE));
        }
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) &&
        lParam == 0) {
        // Enter and Esc, as the dialog manager reports them: Enter presses the focused button,
        // else the default one; Esc the cancel button.
        int pressed = LOWORD(wParam) == IDCANCEL ? cancelButton_ : defaultButton_;
        if (LOWORD(wParam) == IDOK) {
            const int focused = indexOf(GetFocus());
            wchar_t name[16] = {};
            // Group boxes share the "Button" class, so the type bits are checked as well: only
            // BS_PUSHBUTTON (0) and BS_DEFPUSHBUTTON (1) pass.
            if (focused >= 0 && GetClassNameW(GetFocus(), name, 16) &&
                lstrcmpiW(name, L"Button") == 0 &&
                (GetWindowLongW(GetFocus(), GWL_STYLE) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
                pressed = focused;
            }
        }
        // An index of -1 means the layout names no such button. A disabled button is not pressed,
        // but the key still counts as handled.
        if (pressed >= 0 && IsWindowEnabled(control(pressed)) && onControl_) onControl_(pressed);
        return 0;
    }
    if (message == WM_COMMAND) {
        // Ids start well above IDOK (1) and IDCANCEL (2), so the keys handled above never collide
        // with a control. Id 103 gives index 3.
        const int index = static_cast<int>(LOWORD(wParam)) - kFirstId;
        const UINT code = HIWORD(wParam);
        // The control's kind is not checked: an edit box's codes, such as EN_CHANGE (0x0300),
        // match neither of these two.
        if (index >= 0 && index < static_cast<int>(controls_.size()) &&
            (code == BN_CLICKED || code == LBN_SELCHANGE)) {
            if (onControl_) onControl_(index);
            return 0;
        }
    }
    if (message == WM_CLOSE) {
        return 0;  // no control box: the window's own buttons dismiss it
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
    // One extra place holds the terminating NUL. The text is then cut to the count actually
    // copied, which leaves the NUL out: "abc" takes a buffer of 4 and ends with size 3, and an
    // empty text ends with size 0.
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
    // The widened text is a temporary that lives until SendMessageW returns, by which time the
    // list has its own copy. Row -1 appends.
    SendMessageW(this->control(control), LB_INSERTSTRING, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(widen(text).c_str()));
}

void WinWindow::listRemove(int control, int row) {
    SendMessageW(this->control(control), LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so clearing the selection does not call onControl_.
    SendMessageW(this->control(control), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void WinWindow::listClear(int control) {
    SendMessageW(this->control(control), LB_RESETCONTENT, 0, 0);
}

void WinWindow::listSetRows(int control, const std::vector<std::string>& rows) {
    HWND list = this->control(control);
    // Redrawing is off while the rows change, so the list does not repaint for each one; the
    // InvalidateRect at the end then draws them together.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // Reserves memory once for all rows. UTF-8 never takes fewer bytes than UTF-16 takes units, so
    // the sum is enough: "ab" and "cde" count 3 + 4 = 7 characters with their NULs, 14 bytes.
    std::size_t characters = 0;
    for (const auto& row : rows) characters += row.size() + 1;
    SendMessageW(list, LB_INITSTORAGE, rows.size(), characters * sizeof(wchar_t));
    for (const auto& row : rows) {
        // The list is created without LBS_SORT, so each row is appended and the caller's order
        // stays.
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(row).c_str()));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

int WinWindow::listIndex(int control) const {
    const LRESULT row = SendMessageW(this->control(control), LB_GETCURSEL, 0, 0);
    return row == LB_ERR ? -1 : static_cast<int>(row);
}

void WinWindow::repaint(int control) {
    // Only marks the control as needing paint; the drawing follows with a later WM_PAINT, so
    // repeated calls can share one.
    InvalidateRect(this->control(control), nullptr, TRUE);
}

}  // namespace orvanto::win32
