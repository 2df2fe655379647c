// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"
#include "win32/scopedwin.h"
#include "win32/window.h"

namespace orvanto::win32 {

// Restores top-level `window` if it is minimized, raises it and makes it the foreground window.
void bringToFront(HWND window);

// A top-level window of standard controls laid out from its layout, twips scaled by the DPI.
// Controls are created in tab order, which is also the order Tab walks them.
class WinWindow final : public Window, public platform::NativeWindow {
public:
    static constexpr const wchar_t* kClassName = L"OrvantoWindow";

    // A window off the taskbar is owned by `owner`, which must outlive it.
    WinWindow(const platform::WindowSpec& layout, platform::WindowEventHandler onEvent, HWND owner);
    ~WinWindow() override;

    void show() override;
    void hide() override;
    std::string text(int control) const override;
    void setText(int control, std::string_view text) override;
    bool enabled(int control) const override;
    void setEnabled(int control, bool enabled) override;
    void setFocus(int control) override;
    void listInsert(int control, int row, std::string_view text) override;
    void listRemove(int control, int row) override;
    void listClear(int control) override;
    void listSetRows(int control, const std::vector<std::string>& rows) override;
    int listIndex(int control) const override;
    void listSelect(int control, int row) override;
    void repaint(int control) override;

    HWND control(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

protected:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Sizes the window and places and sizes its controls, with their fonts, for dpi_.
    void place();
    HFONT font(const platform::Font& font);

    int indexOf(HWND control) const;
    void report(platform::WindowEvent::Kind kind, int control, std::string file = {});

    platform::WindowSpec layout_;
    platform::WindowEventHandler onEvent_;
    std::vector<HWND> controls_;
    std::vector<ScopedBrush> brushes_;  // per control: its fill, for lines
    ScopedBrush faceBrush_;             // the window's own face, if it has one
    std::vector<std::pair<platform::Font, ScopedFont>> fonts_;
    int dpi_ = 96;
};

}  // namespace orvanto::win32
