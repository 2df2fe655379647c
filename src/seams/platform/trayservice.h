// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace orvanto::platform {

// The program's one icon in the notification area. The service reports only that the user asked
// for the menu (the right button released over the icon, or a host's own request for it): the
// other clicks open nothing and are not reported. Some hosts show the icon's menu themselves (a
// StatusNotifierItem host reads it over DBusMenu): for them the service exports the menu it was
// last given and reports the item chosen there.
class TrayService {
public:
    using MenuRequestHandler = std::function<void()>;
    using MenuChoiceHandler = std::function<void(int item)>;

    TrayService() = default;
    TrayService(const TrayService&) = delete;
    TrayService& operator=(const TrayService&) = delete;
    virtual ~TrayService() = default;

    // Shows the icon with `tip` as its tooltip. Returns false when the shell refused it.
    virtual bool show(const std::string& tip) = 0;

    // Whether a notification area has taken the icon since show(), one that has gone again since
    // included. False while none has: the icon is then nowhere to be seen. A shell that always
    // has a notification area answers true.
    virtual bool hostSeen() = 0;

    // Removes the icon. Returns false when it was not shown.
    virtual bool remove() = 0;

    // Where the user's request for the popup menu is delivered.
    virtual void setMenuRequestHandler(MenuRequestHandler handler) = 0;

    // The menu a host that shows it itself offers, items as for Toolkit::popupMenu. Replaces
    // the one given before; a service whose hosts never show menus ignores it.
    virtual void setMenu(const std::vector<MenuItem>& items) = 0;

    // Where a choice in that menu is delivered, by the item's index, once the host's menu has
    // closed.
    virtual void setMenuChoiceHandler(MenuChoiceHandler handler) = 0;
};

}  // namespace orvanto::platform
