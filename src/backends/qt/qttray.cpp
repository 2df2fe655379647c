// SPDX-License-Identifier: MIT
#include "qt/qttray.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDBusConnection>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "qt/programicons.h"
#include "qt/qticon.h"
#include "qt/statusnotifieritem.h"
#include "qt/x11window.h"
#include "qt/xembedicon.h"

namespace orvanto::qt {

// While a box or dialog waits, Qt holds back every click on the XEmbed icon's window, as on any
// window the box is modal to. The right button's release there still asks for the menu, which the
// windows answer by bringing the box forward, so that the icon does not look dead.
class QtTray::HeldBackClicks final : public QAbstractNativeEventFilter {
public:
    explicit HeldBackClicks(QtTray& tray) : tray_(tray) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || QApplication::activeModalWidget() == nullptr) {
            return false;
        }
        const unsigned long window = x11::rightButtonReleasedOn(message);
        const XEmbedWindow* icon = tray_.icon_ ? tray_.icon_->window() : nullptr;
        if (icon != nullptr && window == icon->winId()) {
            tray_.requestMenuSoon();
        }
        return false;  // Qt goes on holding it back
    }

private:
    QtTray& tray_;
};

QtTray::QtTray(ProgramIcons* icons, MenuAnchor* anchor) : icons_(icons), anchor_(anchor) {}
QtTray::~QtTray() = default;

bool QtTray::show(const std::string& tip) {
    tip_ = QString::fromStdString(tip);
    added_ = true;
    hostSeen_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!item_ && bus.isConnected()) {
        item_ = std::make_unique<StatusNotifierItem>(
            bus, tip_,
            StatusNotifierItem::Handlers{[this] { requestMenu(); },
                                         [this](int item) { choose(item); },
                                         [this](bool present) { useHost(present); }});
        item_->menu().setItems(menu_, menuIcons_);
        item_->show();
    }
    // The item says whether a host shows it once the watcher answered; without one, the XEmbed
    // icon shows now.
    if (!item_) useHost(false);
    return true;
}

void QtTray::useHost(bool statusNotifierHost) {
    if (!added_) return;
    onHost_ = statusNotifierHost;
    hostSeen_ = hostSeen_ || onHost_;
    if (onHost_) {
        if (icon_) icon_->hide();  // one icon: the host's panel may take XEmbed icons too
        nameMenuIconsSoon();
        return;
    }
    showXEmbedIcon();
}

void QtTray::showXEmbedIcon() {
    if (!icon_) {
        icon_ = std::make_unique<XEmbedIcon>(appIcon(), tip_,
                                             [this](QPoint click) { requestMenuSoon(click); });
        heldBack_ = std::make_unique<HeldBackClicks>(*this);
        QCoreApplication::instance()->installNativeEventFilter(heldBack_.get());
    }
    icon_->show();  // docks now where a tray runs, and whenever one starts
    if (!saidNoTray_ && icon_->window() == nullptr) {
        saidNoTray_ = true;
        std::fputs(
            "Orvanto: no notification area is running yet; the icon appears as soon as one "
            "starts.\n",
            stderr);
    }
}

bool QtTray::hostSeen() {
    // The XEmbed tray is the X server's: the owner of its selection, asked without waiting on the
    // tray itself.
    if (added_ && !hostSeen_ && icon_ && XEmbedIcon::trayRunning()) {
        hostSeen_ = true;
    }
    return hostSeen_;
}

bool QtTray::remove() {
    if (!added_) return false;
    added_ = false;
    onHost_ = false;
    item_.reset();
    if (icon_) {
        QCoreApplication::instance()->removeNativeEventFilter(heldBack_.get());
        heldBack_.reset();
        icon_.reset();
    }
    return true;
}

void QtTray::setMenuRequestHandler(MenuRequestHandler handler) {
    menuRequested_ = std::move(handler);
}

void QtTray::setMenu(const std::vector<platform::MenuItem>& items) {
    const auto same = [](const platform::MenuItem& a, const platform::MenuItem& b) {
        return a.caption == b.caption && a.visible == b.visible && a.program == b.program;
    };
    // A rebuild that changed nothing leaves the menu, its icons and the hosts alone.
    if (items.size() == menu_.size() &&
        std::equal(items.begin(), items.end(), menu_.begin(), same)) {
        return;
    }
    // The icons of the programs the menu still starts are kept; only new programs are looked up.
    std::unordered_map<std::string, DBusMenu::Icon> named;
    for (std::size_t i = 0; i < menu_.size() && i < menuIcons_.size(); ++i) {
        if (menu_[i].visible && !menu_[i].program.empty()) named[menu_[i].program] = menuIcons_[i];
    }
    std::vector<DBusMenu::Icon> kept(items.size());
    bool complete = !menuIcons_.empty();
    for (std::size_t i = 0; i < items.size() && complete; ++i) {
        if (!items[i].visible || items[i].program.empty()) continue;
        const auto found = named.find(items[i].program);
        if (found == named.end()) {
            complete = false;
        } else {
            kept[i] = found->second;
        }
    }
    menu_ = items;
    if (complete) {
        menuIcons_ = std::move(kept);
        namedIcons_.clear();
    } else {
        menuIcons_.clear();
        namedIcons_ = std::move(named);  // what nameMenuIcons need not look up again
    }
    if (item_) item_->menu().setItems(menu_, menuIcons_);
    if (icons_ != nullptr) {
        std::vector<std::string> programs;
        for (const auto& item : items) {
            if (item.visible && !item.program.empty()) programs.push_back(item.program);
        }
        icons_->prepare(std::move(programs));  // so that the first popup finds them made
    }
    nameMenuIconsSoon();
}

void QtTray::nameMenuIconsSoon() {
    // The icons follow from the event loop, so that neither the start nor a save waits on them,
    // and only for a host that draws the menu itself: only such a host shows them, and looking
    // them up in the icon theme costs memory for good.
    if (icons_ == nullptr || !onHost_ || !menuIcons_.empty() || namingIcons_) return;
    namingIcons_ = true;
    QTimer::singleShot(0, this, [this] { nameMenuIcons(); });
}

void QtTray::nameMenuIcons() {
    namingIcons_ = false;
    if (!onHost_ || !item_ || !menuIcons_.empty()) return;
    // Only once the installed applications are read: a host's menu never waits on them.
    if (!icons_->ready()) {
        namingIcons_ = true;
        QTimer::singleShot(250, this, [this] { nameMenuIcons(); });
        return;
    }
    std::vector<DBusMenu::Icon> icons;
    icons.reserve(menu_.size());
    for (const auto& item : menu_) {
        if (!item.visible || item.program.empty()) {
            icons.emplace_back();
        } else if (const auto known = namedIcons_.find(item.program); known != namedIcons_.end()) {
            icons.push_back(known->second);
        } else {
            auto icon = icons_->exported(item.program);
            icons.push_back({icon.themeName, icon.png});
        }
    }
    menuIcons_ = std::move(icons);
    namedIcons_.clear();
    if (item_) item_->menu().setItems(menu_, menuIcons_);
}

void QtTray::setMenuChoiceHandler(MenuChoiceHandler handler) {
    chosen_ = std::move(handler);
}

void QtTray::requestMenu(std::optional<QPoint> click) {
    if (!added_ || !menuRequested_) return;
    // The point is the menu's for this request only: one that opens no menu (a box waits) leaves
    // none behind for the next, which may come from the keyboard.
    struct Anchored {
        Anchored(MenuAnchor* anchor, std::optional<QPoint> click) : anchor_(anchor) {
            if (anchor_ != nullptr) anchor_->click = click;
        }
        ~Anchored() {
            if (anchor_ != nullptr) anchor_->click.reset();
        }
        Anchored(const Anchored&) = delete;
        Anchored& operator=(const Anchored&) = delete;
        MenuAnchor* anchor_;
    } anchored(anchor_, click);
    menuRequested_();
}

void QtTray::requestMenuSoon(std::optional<QPoint> click) {
    // A posted call runs with the posted events of the loop's next turn, sooner than a timer.
    QMetaObject::invokeMethod(
        this, [this, click] { requestMenu(click); }, Qt::QueuedConnection);
}

void QtTray::choose(int item) {
    if (added_ && chosen_) chosen_(item);
}

}  // namespace orvanto::qt
