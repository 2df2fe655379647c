// SPDX-License-Identifier: MIT
// The main window on the headless toolkit, with a store in memory: what the windows' tests
// start from. `store` seeds the entries, `pick` chooses a menu item as the user would.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "store/entrystore.h"
#include "support/fakeplatform.h"
#include "support/memorystore.h"
#include "support/platformtext.h"
#include "tray/traywindow.h"

namespace orvanto::test {

class Desk {
public:
    // Stores these entries, "list" naming them in this order.
    void store(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string list;
        for (const auto& [name, path] : entries) {
            settings.set(kApplication, kSection, name, path);
            list += (list.empty() ? "" : ",") + name;
        }
        settings.set(kApplication, kSection, kListKey, list);
    }

    // The captions of the visible launch slots, in menu order.
    std::vector<std::string> visibleCaptions() const {
        std::vector<std::string> captions;
        for (const auto& slot : form.launchSlots()) {
            if (slot.visible) captions.push_back(slot.caption);
        }
        return captions;
    }

    // Right-button release over the icon, then the user's choice of menu item `index`.
    void pick(int index) {
        toolkit.choose = [index](const auto&) { return index; };
        tray.requestMenu();
    }

    PlatformText text;
    FakeToolkit toolkit;
    FakeTray tray;
    MemoryStore settings{text};
    FakeStarter starter;
    NoMachine machine;
    TrayWindow form{{toolkit, tray, settings, starter, text, machine}};
};

}  // namespace orvanto::test
