// SPDX-License-Identifier: MIT
#include "tray/form1.h"

#include "about/frmabout.h"
#include "productinfo.h"
#include "settings/setting.h"
#include "store/entrystore.h"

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
    services_.tray.setMenuRequestHandler([this] {
        // While a handler waits on a box, a dialog or the menu, the icon opens nothing: "Exit"
        // would unload the window that waits.
        if (!guard_.busy()) guard_.run(nullptr, [this] { openMenu(); });
    });
    // A host that draws the menu itself can offer it while a box waits: its choice then does
    // nothing, as the icon does.
    services_.tray.setMenuChoiceHandler([this](int item) {
        if (!guard_.busy()) guard_.run(nullptr, [this, item] { menupop_Click(item); });
    });
    services_.tray.show(product::kTitle);
    getentries();
    // Said once, at start: what the store could not read is left out of the menu. The box runs
    // as a handler, so that the icon opens no menu (and no "Exit") while it waits.
    if (const auto report = services_.store.readReport(); !report.empty()) {
        guard_.run(nullptr, [this, &report] {
            services_.toolkit.messageBox(report, "", platform::MessageStyle::Critical, nullptr);
        });
    }
}

void Form1::getentries() {
    menuentries_.clear();
    for (auto& slot : item1_) {
        slot.visible = false;
        slot.program.clear();
    }
    // Names beyond the last slot still enter the table, so that a later save keeps them.
    readEntries(services_.store, menuentries_, [this](const std::string& name, std::size_t k) {
        if (k < kSlotCount) {
            item1_[k].caption = name;
            item1_[k].visible = true;
            item1_[k].program = menuentries_.pathOf(name);  // its icon is its program's
        }
    });
    // The table is the one copy of the entries the program keeps.
    services_.store.release();
    // A host that shows the menu itself shows this rebuild's.
    services_.tray.setMenu(menupop());
}

std::vector<platform::MenuItem> Form1::menupop() const {
    std::vector<platform::MenuItem> items(item1_.begin(), item1_.end());
    items.push_back({"Settings", true});
    items.push_back({"About...", true});
    items.push_back({"Exit", true});
    return items;
}

void Form1::openMenu() {
    menupop_Click(services_.toolkit.popupMenu(menupop()));
}

void Form1::menupop_Click(int chosen) {
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < kSlotCount) {
        // A host may still show a menu from before the last rebuild: a slot hidden since then
        // starts nothing.
        if (item1_[static_cast<std::size_t>(chosen)].visible) {
            item1_Click(static_cast<std::size_t>(chosen));
        }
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
        setting_ = std::make_unique<Setting>(services_, guard_,
                                             EditedEntries{menuentries_, [this] { getentries(); }});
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
    services_.tray.remove();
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

void Form1::endRequested() {
    if (guard_.busy()) return;
    guard_.run(nullptr, [this] {
        if (setting_ && setting_->shown()) {
            setting_->Command1_Click();     // its edits are kept, not dropped as by "Exit"
            if (setting_->shown()) return;  // not saved: said in a box, and nothing ends
        }
        if (FrmAbout* open = about()) open->cmdOK_Click();
        menuexit_Click();
    });
}

}  // namespace orvanto
