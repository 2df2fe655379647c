// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/trayservice.h"
#include "qt/dbusmenu.h"
#include "qt/menuanchor.h"

namespace orvanto::qt {

class ProgramIcons;
class StatusNotifierItem;
class XEmbedIcon;

// The tray service on two kinds of host. Where a StatusNotifierItem host runs, the icon is our
// own item on the session bus, its menu exported over DBusMenu and drawn by the host; else it is
// our XEmbed icon, where the right button's release asks for the menu. The icon moves between the
// two as hosts come and go.
class QtTray final : public QObject, public platform::TrayService {
    Q_OBJECT
public:
    // `icons`, where given, names each exported menu item's program icon; `anchor`, where given,
    // holds the point of the click that asks for the menu while the request runs. Both must
    // outlive the tray.
    explicit QtTray(ProgramIcons* icons = nullptr, MenuAnchor* anchor = nullptr);
    ~QtTray() override;

    bool show(const std::string& tip) override;
    // A StatusNotifierItem host counts as it comes; an XEmbed tray is looked for when asked.
    bool hostSeen() override;
    bool remove() override;
    void setMenuRequestHandler(MenuRequestHandler handler) override;
    void setMenu(const std::vector<platform::MenuItem>& items) override;
    void setMenuChoiceHandler(MenuChoiceHandler handler) override;

    // The XEmbed icon, once one was needed and while the icon is added; for tests.
    XEmbedIcon* icon() const { return icon_.get(); }
    // The StatusNotifierItem, while the icon is added and a session bus is there; for tests.
    StatusNotifierItem* item() const { return item_.get(); }
    // Whether a StatusNotifierItem host shows the icon now.
    bool onStatusNotifierHost() const { return onHost_; }

private:
    void useHost(bool statusNotifierHost);
    void showXEmbedIcon();
    void requestMenu(std::optional<QPoint> click = std::nullopt);
    // Asks for the menu once the event being handled is done: the menu's own event loop never
    // runs inside Qt's signal or filter that reported the click.
    void requestMenuSoon(std::optional<QPoint> click = std::nullopt);
    void nameMenuIconsSoon();
    void nameMenuIcons();
    void choose(int item);

    class HeldBackClicks;

    std::unique_ptr<XEmbedIcon> icon_;
    std::unique_ptr<HeldBackClicks> heldBack_;  // while the XEmbed icon is there
    std::unique_ptr<StatusNotifierItem> item_;
    QString tip_;
    std::vector<platform::MenuItem> menu_;
    std::vector<DBusMenu::Icon> menuIcons_;  // each item's icon, as the host is given it
    // The icons of the menu before the last rebuild, by program, until the new ones are named.
    std::unordered_map<std::string, DBusMenu::Icon> namedIcons_;
    ProgramIcons* icons_;
    MenuAnchor* anchor_;
    MenuRequestHandler menuRequested_;
    MenuChoiceHandler chosen_;
    bool added_ = false;
    bool onHost_ = false;
    bool namingIcons_ = false;  // a look-up of the host's menu icons is due
    bool saidNoTray_ = false;
    bool hostSeen_ = false;  // a host has taken the icon since show()
};

}  // namespace orvanto::qt
