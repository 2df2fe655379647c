// SPDX-License-Identifier: MIT
#include "tray/form1.h"

#include "about/frmabout.h"
#include "settings/setting.h"
#include "store/entrystore.h"
#include "tray/traycode.h"

namespace orvanto {

Form1::Form1(Services services)
    : services_(services),
      guard_(services.toolkit),
      lifetime_(services.toolkit),
      menuentries_(services.text) {
    for (auto& slot : item1_) {
        slot.visible = false;
    }
}

Form1::~Form1() = default;

void Form1::Form_Load() {
    lifetime_.loaded();  // the window itself is never shown
    record_ = makeTrayRecord(services_.tray.recordSize(), services_.toolkit.mainWindowHandle(),
                             services_.toolkit.appIconHandle());
    services_.tray.setPointerMoveHandler([this](double x) {
        // While a handler waits on a box, a dialog or the menu, the icon opens nothing: "Exit"
        // would unload the window that waits.
        if (!guard_.busy()) guard_.run(nullptr, [this, x] { Form_MouseMove(x); });
    });
    services_.tray.add(record_);
    getentries();
}

void Form1::getentries() {
    menuentries_.clear();
    for (auto& slot : item1_) {
        slot.visible = false;
    }
    // Names beyond the last slot still enter the table, so that a later save keeps them.
    readEntries(services_.store, menuentries_, [this](const std::string& name, std::size_t k) {
        if (k < kSlotCount) {
            item1_[k].caption = name;
            item1_[k].visible = true;
        }
    });
    // The table is the one copy of the entries the program keeps.
    services_.store.release();
}

void Form1::Form_MouseMove(double x) {
    if (trayCode(x, ScaleMode::Pixels, 1.0) == kWmRButtonUp) {
        openMenu();
    }
}

std::vector<platform::MenuItem> Form1::menupop() const {
    std::vector<platform::MenuItem> items(item1_.begin(), item1_.end());
    items.push_back({"Settings", true});
    items.push_back({"About...", true});
    items.push_back({"Exit", true});
    return items;
}

void Form1::openMenu() {
    const int chosen = services_.toolkit.popupMenu(menupop());
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < kSlotCount) {
        item1_Click(static_cast<std::size_t>(chosen));
    } else if (chosen == kMenuSettings) {
        menusettings_Click();
    } else if (chosen == kMenuAbout) {
        menuabout_Click();
    } else if (chosen == kMenuExit) {
        menuexit_Click();
    }
}

void Form1::item1_Click(std::size_t index) {
    try {
        const std::string path(menuentries_.pathOf(item1_.at(index).caption));
        services_.starter.start(path, platform::ShowState::MinimizedFocus);
    } catch (const std::exception&) {
        services_.toolkit.messageBox(kLaunchFailed, kLaunchFailedTitle,
                                     platform::MessageStyle::Critical, nullptr);
    }
}

void Form1::menusettings_Click() {
    if (!setting_) {
        setting_ = std::make_unique<Setting>(*this, services_);
        lifetime_.loaded();
    }
    setting_->show();
}

void Form1::menuabout_Click() {
    if (!about_ || !about_->loaded()) {
        about_ = std::make_unique<FrmAbout>(services_, guard_, [this] { lifetime_.unloaded(); });
        lifetime_.loaded();
    }
    about_->show();
}

FrmAbout* Form1::about() const {
    return about_ && about_->loaded() ? about_.get() : nullptr;
}

void Form1::menuexit_Click() {
    services_.tray.remove(record_);
    if (setting_) {
        setting_.reset();  // unsaved changes go with it
        lifetime_.unloaded();
    }
    lifetime_.unloaded();  // the About window, if open, keeps the process alive
}

void Form1::secondCopyStarted() {
    // As the icon, it waits while a box or dialog is up; the other copy ends either way.
    if (!guard_.busy()) guard_.run(nullptr, [this] { menusettings_Click(); });
}

}  // namespace orvanto
