// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

#include "platform/toolkit.h"

class QMenu;

namespace orvanto::qt {
class ProgramIcons;
struct MenuAnchor;
}  // namespace orvanto::qt

namespace orvanto::qt {

// A menu caption shown exactly as typed: "&" is no mnemonic, and a tab opens no shortcut column.
QString literalMenuText(const std::string& caption);

// The window toolkit on Qt Widgets. The menu is made the first time it opens.
class QtToolkit final : public platform::Toolkit {
public:
    // `icons`, where given, draws each menu item's program icon; it must outlive the toolkit.
    // `icons` and `anchor` as QtTray takes them; both must outlive the toolkit.
    explicit QtToolkit(ProgramIcons* icons = nullptr, MenuAnchor* anchor = nullptr);
    ~QtToolkit() override;

    int popupMenu(const std::vector<platform::MenuItem>& items,
                  platform::MenuOpening opening) override;
    void messageBox(const std::string& text, const std::string& title, platform::MessageStyle style,
                    const platform::NativeWindow* owner) override;
    std::unique_ptr<platform::NativeWindow> createWindow(
        const platform::WindowSpec& layout, platform::WindowEventHandler onEvent) override;
    bool openFile(platform::FileDialog& dialog) override;
    std::unique_ptr<platform::Timer> startTimer(std::chrono::milliseconds after,
                                                std::function<void()> handler) override;
    void endAfterLastWindow() override;
    bool raiseWaiting() override;
    void later(std::function<void()> task) override;
    void serveEventsFor(std::chrono::milliseconds time) override;

private:
    std::unique_ptr<QMenu> menu_;
    ProgramIcons* icons_;
    MenuAnchor* anchor_;
};

}  // namespace orvanto::qt
