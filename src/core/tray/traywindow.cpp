// SPDX-License-Identifier: MIT
#include "tray/traywindow.h"

#include <cstdio>

#include "about/aboutwindow.h"
#include "productinfo.h"
#include "settings/settingswindow.h"
#include "store/entrystore.h"

namespace orvanto {

TrayWindow::TrayWindow(Services services)
    : services_(services),
      guard_(services.toolkit),
      lifetime_(services.toolkit),
      entryTable_(services.text) {
    for (auto& slot : launchSlots_) {
        slot.visible = false;
    }
}

TrayWindow::~TrayWindow() = default;

void TrayWindow::load() {
    lifetime_.windowOpened();  // the window itself is never shown
    services_.tray.setMenuRequestHandler([this] { menuRequested(platform::MenuOpening::Pointer); });
    // A host that draws the menu itself can offer it while a box waits: its choice then brings
    // the box forward, as the icon does.
    services_.tray.setMenuChoiceHandler([this](int item) {
        if (guard_.busy()) {
            guard_.raiseWaiting();
            return;
        }
        guard_.run(nullptr, [this, item] { chooseMenuItem(item); });
    });
    services_.tray.show(product::kTitle);
    noTrayTimer_ = services_.toolkit.startTimer(kNoTrayWait, [this] { sayWhenNoTray(); });
    rebuildMenu();
    // Said once, at start: what the store could not read is left out of the menu. The box runs
    // as a handler, so that the icon opens no menu (and no "Exit") while it waits.
    if (const auto report = readReport(services_.store.readProblems(), unreadableNames_);
        !report.empty()) {
        std::fprintf(stderr, "%s\n", report.c_str());
        reportShown_ = true;
        guard_.run(nullptr, [this, &report] {
            services_.toolkit.messageBox(report, "", platform::MessageStyle::Critical, nullptr);
        });
        reportShown_ = false;
    }
}

void TrayWindow::sayWhenNoTray() {
    // Said at most once, and not after "Exit" took the icon away.
    if (exited_ || services_.tray.hostSeen()) return;
    if (guard_.busy()) {
        // A box or dialog waits (the start-up box, say): this one follows it, unless a tray has
        // come meanwhile.
        try {
            noTrayTimer_ =
                services_.toolkit.startTimer(std::chrono::seconds(1), [this] { sayWhenNoTray(); });
        } catch (const std::exception&) {
            // Without a timer the box stays unsaid; the program goes on.
        }
        return;
    }
    guard_.run(nullptr, [this] {
        services_.toolkit.messageBox(kNoTray, "", platform::MessageStyle::OkOnly, nullptr);
    });
}

void TrayWindow::rebuildMenu() {
    entryTable_.clear();
    for (auto& slot : launchSlots_) {
        slot.visible = false;
        slot.program.clear();
    }
    // Names beyond the last slot still enter the table, so that a later save keeps them.
    unreadableNames_ =
        readEntries(services_.store, entryTable_, [this](const std::string& name, std::size_t k) {
            if (k < kSlotCount) {
                launchSlots_[k].caption = name;
                launchSlots_[k].visible = true;
                launchSlots_[k].program = entryTable_.pathOf(name);  // its icon is its program's
            }
        });
    // The table is the one copy of the entries the program keeps.
    services_.store.release();
    // A host that shows the menu itself shows this rebuild's.
    services_.tray.setMenu(menuItems());
}

std::vector<platform::MenuItem> TrayWindow::menuItems() const {
    std::vector<platform::MenuItem> items(launchSlots_.begin(), launchSlots_.end());
    items.push_back({"Settings", true});
    items.push_back({"About...", true});
    items.push_back({"Exit", true});
    return items;
}

void TrayWindow::menuRequested(platform::MenuOpening opening) {
    // While a handler waits on a box, a dialog or the menu, no menu opens: "Exit" would unload the
    // window that waits. The box or dialog comes to the front instead.
    if (guard_.busy()) {
        guard_.raiseWaiting();
        return;
    }
    guard_.run(nullptr, [this, opening] { openMenu(opening); });
}

void TrayWindow::openMenuFromKeyboard() {
    if (exited_) return;  // no icon, and so no menu
    menuRequested(platform::MenuOpening::Keyboard);
}

void TrayWindow::openMenu(platform::MenuOpening opening) {
    chooseMenuItem(services_.toolkit.popupMenu(menuItems(), opening));
}

void TrayWindow::chooseMenuItem(int chosen) {
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < kSlotCount) {
        // A host may still show a menu from before the last rebuild: a slot hidden since then
        // starts nothing.
        if (launchSlots_[static_cast<std::size_t>(chosen)].visible) {
            launch(static_cast<std::size_t>(chosen));
        }
    } else if (chosen == kMenuSettings) {
        openSettings();
    } else if (chosen == kMenuAbout) {
        openAbout();
    } else if (chosen == kMenuExit) {
        exit();
    }
}

void TrayWindow::launch(std::size_t index) {
    try {
        const std::string path(entryTable_.pathOf(launchSlots_.at(index).caption));
        services_.starter.start(path, platform::ShowState::MinimizedFocus);
    } catch (const std::exception&) {
        services_.toolkit.messageBox(kLaunchFailed, kLaunchFailedTitle,
                                     platform::MessageStyle::Critical, nullptr);
    }
}

void TrayWindow::openSettings() {
    if (!settingsWindow_) {
        settingsWindow_ = std::make_unique<SettingsWindow>(
            services_, guard_, EditedEntries{entryTable_, [this] { rebuildMenu(); }});
        lifetime_.windowOpened();
    }
    settingsWindow_->show();
}

void TrayWindow::openAbout() {
    if (!aboutWindow_ || !aboutWindow_->loaded()) {
        aboutWindow_ =
            std::make_unique<AboutWindow>(services_, guard_, [this] { lifetime_.windowGone(); });
        lifetime_.windowOpened();
    }
    aboutWindow_->show();
}

AboutWindow* TrayWindow::aboutWindow() const {
    return aboutWindow_ && aboutWindow_->loaded() ? aboutWindow_.get() : nullptr;
}

void TrayWindow::exit() {
    services_.tray.remove();
    exited_ = true;
    if (releaseClaim_) releaseClaim_();
    if (settingsWindow_) {
        settingsWindow_.reset();  // unsaved changes go with it
        lifetime_.windowGone();
    }
    lifetime_.windowGone();  // the About window, if open, keeps the process alive
}

void TrayWindow::secondCopyStarted(platform::HandOver request) {
    // A copy on its way out, with no icon, opens nothing. As with the icon, a box or dialog that
    // waits comes to the front instead of the settings; the other copy ends either way.
    if (exited_) return;
    if (request == platform::HandOver::OpenMenu) {
        openMenuFromKeyboard();
        return;
    }
    if (guard_.busy()) {
        guard_.raiseWaiting();
        return;
    }
    guard_.run(nullptr, [this] { openSettings(); });
}

void TrayWindow::endRequested() {
    // The start-up box only informs, and nothing else can be open under it: the request ends the
    // program, and the end of the event loop takes the box with it.
    if (guard_.busy() && !reportShown_) return;
    guard_.run(nullptr, [this] {
        if (settingsWindow_ && settingsWindow_->shown()) {
            settingsWindow_->close();              // its edits are kept, not dropped as by "Exit"
            if (settingsWindow_->shown()) return;  // not saved: said in a box, and nothing ends
        }
        if (AboutWindow* open = aboutWindow()) open->ok();
        exit();
    });
}

}  // namespace orvanto
