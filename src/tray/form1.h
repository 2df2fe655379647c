// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/programstarter.h"
#include "platform/registry.h"
#include "platform/settingsstore.h"
#include "platform/text.h"
#include "platform/toolkit.h"
#include "platform/trayservice.h"
#include "store/entrystore.h"
#include "store/menuentries.h"
#include "tray/lifetime.h"
#include "ui/handlerguard.h"
#include "ui/services.h"

namespace orvanto {

class Setting;
class FrmAbout;

// The hidden main window: it owns the tray icon, the popup menu `menupop` with its launch slots
// `item1`, and the entry table `menuentries`.
class Form1 {
public:
    static constexpr std::size_t kSlotCount = kMenuSlots;
    // Positions of the command items in `menupop`, after the launch slots.
    static constexpr int kMenuSettings = kSlotCount;
    static constexpr int kMenuAbout = kSlotCount + 1;
    static constexpr int kMenuExit = kSlotCount + 2;

    static constexpr const char* kLaunchFailed = "The file is not found. Check the path properly";
    static constexpr const char* kLaunchFailedTitle = "ERROR!";

    explicit Form1(Services services);
    ~Form1();

    // Start-up: stays hidden, adds the tray icon, then rebuilds the menu from the store.
    void Form_Load();

    // Rebuilds `menuentries` and the launch slots from the store.
    void getentries();

    // Item `item` of `menupop` chosen, in the popup or in the menu a tray host shows itself.
    // An index that names no item, or a hidden one, does nothing.
    void menupop_Click(int item);

    // Starts the entry that slot `index` shows, or says that it cannot.
    void item1_Click(std::size_t index);

    void menusettings_Click();
    void menuabout_Click();
    void menuexit_Click();

    // Another copy of the program was started in this session and handed over to this one, which
    // shows its settings window: one icon, one editor of the entries.
    void secondCopyStarted();

    // Another program (the Windows installer, before it replaces or removes this one) asks the
    // program to end. The settings window, if open, saves first as "Close" does, and the About
    // window goes too, so that the process ends. Nothing happens while a box or dialog waits, or
    // when the save fails: the program then goes on, and the asker sees that it still runs.
    void endRequested();

    const std::array<platform::MenuItem, kSlotCount>& item1() const { return item1_; }
    // The settings window, once "Settings" has loaded it.
    Setting* setting() const { return setting_.get(); }
    // The About window, while it is loaded.
    FrmAbout* about() const;
    EntryTable& menuentries() { return menuentries_; }
    // The boundary every event from the platform runs in.
    HandlerGuard& guard() { return guard_; }

    // `menupop` as the toolkit shows it: the slots, then "Settings", "About..." and "Exit".
    std::vector<platform::MenuItem> menupop() const;

private:
    void openMenu();

    Services services_;
    HandlerGuard guard_;
    Lifetime lifetime_;
    EntryTable menuentries_;
    std::array<platform::MenuItem, kSlotCount> item1_{};
    std::unique_ptr<Setting> setting_;
    std::unique_ptr<FrmAbout> about_;
};

}  // namespace orvanto
