// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanto::platform {

// Positions and sizes are in twips, 1/1440 inch; a backend turns them into pixels from the
// screen's real DPI (15 twips a pixel at 96 dpi).
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class ControlKind { ListBox, Button, TextBox, Frame, Label, Line };
enum class Align { Left, Centre, Right };

// A font; an empty face is the window's default font.
struct Font {
    std::string face;
    double points = 0;
    bool bold = false;
};

struct ControlSpec {
    std::string name;  // for tests and accessibility, e.g. "Command2"
    ControlKind kind = ControlKind::Label;
    Rect rect;         // relative to the parent frame, if any, else to the client area
    std::string text;  // caption, initial text, or label text
    Font font;
    int parent = -1;   // index of the frame this control sits in, or -1
    int tabIndex = 0;  // its place in the tab order
    Align align = Align::Left;
    bool autoSize = false;            // a label sized to its text
    std::uint32_t colour = 0x000000;  // text or line colour, 0xRRGGBB
    int lineWidth = 1;                // a line's thickness in pixels; it runs along rect's width
};

struct WindowSpec {
    std::string caption;
    int clientWidth = 0;  // twips
    int clientHeight = 0;
    bool controlBox = false;  // the title bar's system menu and close button
    bool centred = true;
    bool showInTaskbar = true;
    int defaultButton = -1;  // pressed by Enter unless another button has the focus
    int cancelButton = -1;   // pressed by Esc
    std::vector<ControlSpec> controls;
};

// Declares control `index` of `layout` (its controls already sized) and returns it for the
// settings that only some controls have.
inline ControlSpec& declare(WindowSpec& layout, int index, std::string name, ControlKind kind,
                            Rect rect, std::string text, Font font, int tabIndex) {
    auto& c = layout.controls.at(static_cast<std::size_t>(index));
    c.name = std::move(name);
    c.kind = kind;
    c.rect = rect;
    c.text = std::move(text);
    c.font = std::move(font);
    c.tabIndex = tabIndex;
    return c;
}

// A native window made from a WindowSpec. Controls are addressed by their index in the layout.
// List boxes keep rows in the order they are inserted: the caller decides where each goes.
class NativeWindow {
public:
    NativeWindow() = default;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;
    virtual ~NativeWindow() = default;

    virtual void show() = 0;  // modeless, and brought to the front
    virtual void hide() = 0;

    virtual std::string text(int control) const = 0;
    virtual void setText(int control, std::string_view text) = 0;
    virtual bool enabled(int control) const = 0;
    virtual void setEnabled(int control, bool enabled) = 0;
    virtual void setFocus(int control) = 0;

    virtual void listInsert(int control, int row, std::string_view text) = 0;
    virtual void listRemove(int control, int row) = 0;  // no row is selected afterwards
    virtual void listClear(int control) = 0;
    // Replaces every row with `rows`, in their order, at once; no row is selected afterwards.
    virtual void listSetRows(int control, const std::vector<std::string>& rows) = 0;
    virtual int listIndex(int control) const = 0;  // the selected row, or -1
    virtual void repaint(int control) = 0;
};

// What the user did to a control: a button press, or a row chosen in a list box.
using ControlHandler = std::function<void(int control)>;

// The file-open dialog. `pattern` names the files to offer first, such as "*.exe" for
// programs; the backend renders it as the platform knows programs.
struct FileDialog {
    std::string title;
    std::string defaultExtension;
    std::string pattern;
    std::string fileName;  // the last file chosen, offered again next time
};

}  // namespace orvanto::platform
