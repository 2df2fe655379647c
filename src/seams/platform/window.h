// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanto::platform {

// Positions and sizes are in twips, 1/1440 inch; a backend turns them into pixels from the
// screen's real DPI (15 twips a pixel at 96 dpi).
inline int twipsToPixels(int twips, double dpi) {
    return static_cast<int>(twips * dpi / 1440.0 + (twips < 0 ? -0.5 : 0.5));
}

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
    // What a screen reader calls it where neither its text nor a label says: "Entries"; empty
    // for the control's own text.
    std::string accessibleName;
    ControlKind kind = ControlKind::Label;
    Rect rect;         // relative to the parent frame, if any, else to the client area
    std::string text;  // caption, initial text, or label text
    Font font;
    int parent = -1;   // index of the frame this control sits in, or -1
    int tabIndex = 0;  // its place in the tab order
    Align align = Align::Left;
    bool autoSize = false;  // a label sized to its text
    // Text or line colour, 0xRRGGBB; none: the theme's text colour (or the face text colour of a
    // window that paints its own face).
    std::optional<std::uint32_t> colour;
    int lineWidth = 1;  // a line's thickness in pixels; it runs along rect's width
};

struct WindowSpec {
    std::string caption;
    Font font;            // for the controls that name none
    int clientWidth = 0;  // twips
    int clientHeight = 0;
    bool controlBox = false;  // the title bar's system menu and close button
    bool centred = true;
    bool showInTaskbar = true;
    int defaultButton = -1;  // pressed by Enter unless another button has the focus
    int cancelButton = -1;   // pressed by Esc
    // A face colour of the window's own, 0xRRGGBB, painted behind its controls whatever the
    // theme, where the layout fixes colours that need a light face to be read; the labels that
    // fix none then use `faceText`. None: the theme's face and text colours.
    std::optional<std::uint32_t> face;
    std::uint32_t faceText = 0x000000;
    bool takesDroppedFiles = false;
    std::vector<ControlSpec> controls;
};

// The font control `c` of `layout` is drawn in.
inline const Font& fontOf(const WindowSpec& layout, const ControlSpec& c) {
    return c.font.face.empty() ? layout.font : c.font;
}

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

    virtual void show() = 0;  // modeless; restored if minimized, raised and given the focus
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
    // Selects `row` (-1: none), as the user would, but reports nothing.
    virtual void listSelect(int control, int row) = 0;
    virtual void repaint(int control) = 0;
};

// What the user did to a window, as the backend saw it; the windows decide what it means.
struct WindowEvent {
    enum class Kind {
        Clicked,         // a button was pressed
        RowChosen,       // a row of a list box was chosen, by mouse or keys, or clicked again
        Enter,           // the Enter key, which no control took for itself
        Escape,          // the Esc key
        CloseRequested,  // the window manager's close; the backend has refused it
        FileDropped,     // a file was dropped on a window that takes them
    };
    Kind kind;
    int control = -1;    // the control clicked or chosen; for a key, the one with the focus, or -1
    std::string file{};  // the file dropped (the first, when there were several)
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

// The kinds of file the open dialog can offer; each backend names and matches them natively.
enum class FileFilter {
    Programs,      // files that can be run, and folders to walk into
    Applications,  // what describes an installed application: desktop entries, shortcuts
    Any,           // every file
};

// The file-open dialog.
struct FileDialog {
    std::string title;
    std::string defaultExtension;  // added to a typed name without one, where the platform does
    // The first is shown.
    std::vector<FileFilter> filters{FileFilter::Programs, FileFilter::Applications,
                                    FileFilter::Any};
    std::string fileName;  // the last file chosen, offered again next time
    // The folder the dialog was last left in, chosen from or cancelled, where it opens next time;
    // empty at first, when it opens in the user's home folder. Kept by the toolkit.
    std::string folder{};
};

}  // namespace orvanto::platform
