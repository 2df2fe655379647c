// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "platform/window.h"

class QListWidget;

namespace orvanto::qt {

// Restores top-level `window` if it is minimized (with the window it belongs to), raises it and
// gives it the focus.
void bringToFront(QWidget* window);

// A window of plain Qt widgets laid out from its layout, twips scaled by the screen's DPI.
class QtWindow final : public platform::NativeWindow {
public:
    QtWindow(const platform::WindowSpec& layout, platform::WindowEventHandler onEvent);
    ~QtWindow() override;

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

    // The top-level widget and each control's, for tests.
    QWidget* widget() const { return window_.get(); }
    QWidget* control(int index) const { return controls_.at(static_cast<std::size_t>(index)); }
    // The control that `widget` is, or -1.
    int indexOf(const QWidget* widget) const;

    // Hands what the user did to the windows.
    void report(platform::WindowEvent::Kind kind, int control, std::string file = {});

private:
    QListWidget* list(int control) const;

    std::unique_ptr<QWidget> window_;
    std::vector<QWidget*> controls_;
    platform::WindowEventHandler onEvent_;
    bool quiet_ = false;  // set while we change a list ourselves
    bool skipsTaskbar_ = false;
};

}  // namespace orvanto::qt
