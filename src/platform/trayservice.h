// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/toolkit.h"
#include "tray/module1.h"

namespace orvanto::platform {

// The notification area. Mouse activity over the icon comes back as the record's callback
// message: a pointer move whose horizontal coordinate, in the window's unit, carries the code.
// Some hosts show the icon's menu themselves (a StatusNotifierItem host reads it over DBusMenu):
// for them the service exports the menu it was last given and reports the item chosen there.
class TrayService {
public:
    using PointerMoveHandler = std::function<void(double x)>;
    using MenuChoiceHandler = std::function<void(int item)>;

    TrayService() = default;
    TrayService(const TrayService&) = delete;
    TrayService& operator=(const TrayService&) = delete;
    virtual ~TrayService() = default;

    // Size in bytes of the platform's own tray-icon record, for its cbSize field.
    virtual std::uint32_t recordSize() const = 0;

    // Adds the icon that `record` describes. Returns false when the shell refused it.
    virtual bool add(const NotifyIconRecord& record) = 0;

    // Removes the icon that `record` describes. Returns false when there was none.
    virtual bool remove(const NotifyIconRecord& record) = 0;

    // Where notifications for the icon are delivered.
    virtual void setPointerMoveHandler(PointerMoveHandler handler) = 0;

    // The menu a host that shows it itself offers, items as for Toolkit::popupMenu. Replaces
    // the one given before; a service whose hosts never show menus ignores it.
    virtual void setMenu(const std::vector<MenuItem>& items) = 0;

    // Where a choice in that menu is delivered, by the item's index, once the host's menu has
    // closed.
    virtual void setMenuChoiceHandler(MenuChoiceHandler handler) = 0;
};

}  // namespace orvanto::platform
