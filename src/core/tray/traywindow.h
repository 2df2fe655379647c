// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/machinesettings.h"
#include "platform/programstarter.h"
#include "platform/settingsstore.h"
#include "platform/singleinstance.h"
#include "platform/text.h"
#include "platform/toolkit.h"
#include "platform/trayservice.h"
#include "store/entrystore.h"
#include "store/entrytable.h"
#include "tray/lifetime.h"
#include "ui/handlerguard.h"
#include "ui/services.h"

namespace orvanto {

class SettingsWindow;
class AboutWindow;

// The hidden main window, captioned "Form1" where a platform shows captions: it owns the tray
// icon, the popup menu with its launch slots, and the entry table.
class TrayWindow {
public:
    static constexpr std::size_t kSlotCount = kMenuSlots;
    // Positions of the command items in the menu, after the launch slots.
    static constexpr int kMenuSettings = kSlotCount;
    static constexpr int kMenuAbout = kSlotCount + 1;
    static constexpr int kMenuExit = kSlotCount + 2;

    static constexpr const char* kLaunchFailed = "The file is not found. Check the path properly";
    static constexpr const char* kLaunchFailedTitle = "ERROR!";

    // Said once per start when no notification area has taken the icon this long after it.
    static constexpr std::chrono::seconds kNoTrayWait{10};
    static constexpr const char* kNoTray =
        "Orvanto is running, but your desktop has no notification area (system tray) to show its "
        "icon in. The icon appears there, on the panel, as soon as one runs. On GNOME, install "
        "and enable the AppIndicator and KStatusNotifierItem Support extension "
        "(gnome-shell-extension-appindicator), then log out and in again.\n\n"
        "Until then, close this box and start Orvanto again to open its settings.";

    explicit TrayWindow(Services services);
    ~TrayWindow();

    // Start-up: stays hidden, adds the tray icon, then rebuilds the menu from the store. When no
    // notification area has taken the icon kNoTrayWait later, a box says where it will appear.
    void load();

    // Rebuilds the entry table and the launch slots from the store.
    void rebuildMenu();

    // Item `item` of the menu chosen, in the popup or in the menu a tray host shows itself.
    // An index that names no item, or a hidden one, does nothing.
    void chooseMenuItem(int item);

    // Starts the entry that slot `index` shows, or says that it cannot.
    void launch(std::size_t index);

    // "Settings" and "About...": the window shows, made the first time; open already, it is
    // restored if minimized, raised and focused.
    void openSettings();
    void openAbout();
    // "Exit": the icon goes, the program stops being the session's running copy (a later start
    // runs on its own), and the windows but About unload.
    void exit();

    // Gives up this process's claim to be the session's running copy (the single instance's
    // release()); "Exit" calls it as the icon goes, so that a copy started afterwards does not
    // hand over to one on its way out.
    void setReleaseClaim(std::function<void()> releaseClaim) {
        releaseClaim_ = std::move(releaseClaim);
    }

    // Another copy of the program was started in this session and handed over to this one, which
    // does what it asks: it shows its settings window (one icon, one editor of the entries), or
    // opens the menu as openMenuFromKeyboard() does. While a box or dialog waits, that comes to
    // the front instead.
    void secondCopyStarted(platform::HandOver request = platform::HandOver::ShowSettings);

    // The user's keyboard shortcut asks for the menu: exactly what the icon's menu request does
    // (the same items and choices, and while a box or dialog waits, that comes to the front),
    // with the menu at the pointer and its first item selected. Nothing once "Exit" was chosen.
    void openMenuFromKeyboard();

    // Another program (the Windows installer, before it replaces or removes this one) asks the
    // program to end. The settings window, if open, saves first as "Close" does, and the About
    // window goes too, so that the process ends. Nothing happens while a box or dialog waits, or
    // when the save fails: the program then goes on, and the asker sees that it still runs. The
    // start-up box is the exception: it only informs, and the program ends under it.
    void endRequested();

    const std::array<platform::MenuItem, kSlotCount>& launchSlots() const { return launchSlots_; }
    // The settings window, once "Settings" has loaded it.
    SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }
    // The About window, while it is loaded.
    AboutWindow* aboutWindow() const;
    EntryTable& entryTable() { return entryTable_; }
    // The boundary every event from the platform runs in.
    HandlerGuard& guard() { return guard_; }

    // The menu as the toolkit shows it: the slots, then "Settings", "About..." and "Exit".
    std::vector<platform::MenuItem> menuItems() const;

private:
    // The menu asked for, by the icon or from the keyboard: it opens, unless a handler waits.
    void menuRequested(platform::MenuOpening opening);
    void openMenu(platform::MenuOpening opening);
    void sayWhenNoTray();

    Services services_;
    HandlerGuard guard_;
    Lifetime lifetime_;
    EntryTable entryTable_;
    std::array<platform::MenuItem, kSlotCount> launchSlots_{};
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::unique_ptr<AboutWindow> aboutWindow_;
    std::function<void()> releaseClaim_;
    std::unique_ptr<platform::Timer> noTrayTimer_;
    bool exited_ = false;              // "Exit" was chosen: the icon is gone
    std::size_t unreadableNames_ = 0;  // names of the list the last rebuild left out
    bool reportShown_ = false;         // the start-up box about what the store could not read waits
};

}  // namespace orvanto
