// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "platform/trayservice.h"
#include "platform/win32/mainwindow.h"

namespace orvanto::win32 {

// The notification area through Shell_NotifyIconA and the record in its version-1 layout. When
// Explorer restarts and broadcasts "TaskbarCreated", the icon is added again.
class WinTray final : public platform::TrayService {
public:
    explicit WinTray(MainWindow& window);

    std::uint32_t recordSize() const override;
    bool add(const NotifyIconRecord& record) override;
    bool remove(const NotifyIconRecord& record) override;
    void setPointerMoveHandler(PointerMoveHandler handler) override;
    // The shell never shows an icon's menu itself: the popup at the pointer is the only one.
    void setMenu(const std::vector<platform::MenuItem>&) override {}
    void setMenuChoiceHandler(MenuChoiceHandler) override {}

private:
    MainWindow& window_;
    std::optional<NotifyIconRecord> added_;
};

}  // namespace orvanto::win32
