// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/programstarter.h"
#include "platform/settingsstore.h"
#include "platform/toolkit.h"
#include "settings/sortedrows.h"
#include "store/entrystore.h"
#include "store/entrytable.h"
#include "ui/services.h"
#include "ui/windowcontroller.h"

namespace orvanto {

// What the settings window edits: the main window's entry table, in stored order as its last
// rebuild read it, and the rebuild of its menu from the store.
struct EditedEntries {
    EntryTable& table;
    std::function<void()> rebuild;
};

// The settings window: the list of entries, and boxes to add an entry, change its path or
// delete it. It edits the main window's entry table directly; "Close" saves and rebuilds the
// menu.
class SettingsWindow {
public:
    // The controls, by their index in the window's layout; each keeps its object name
    // ("Command2", "Text1"...) for tests and screen readers.
    enum Control : int {
        entryList,
        addButton,     // "Add"
        closeButton,   // "Close"
        deleteButton,  // "Delete"
        applyButton,   // "Apply Changes"
        entryFrame,
        nameLabel,  // "Name : "
        nameBox,
        pathLabel,  // "Path : "
        pathBox,
        browseButton,  // "Browse"
        kControlCount
    };

    static constexpr const char* kCommaRefused =
        "A name cannot contain a comma. Type the name without it";
    static constexpr const char* kListRefused =
        "A name cannot be \"list\", in any case: the settings keep the list of entries under it. "
        "Type another name";
    // The longest name the stores keep, in UTF-16 units: the registry's limit on a value name.
    static constexpr std::size_t kLongestName = 16383;
    static constexpr const char* kNameTooLong =
        "A name can be at most 16383 characters long. Type a shorter name";
    static constexpr const char* kMenuFull =
        "The menu holds 53 entries. Delete one before you add another";
    static constexpr const char* kNotSaved =
        "The entries could not be saved. Check that the settings can be written and try again";
    static constexpr const char* kOthersWriting =
        "Another program is writing the settings. Try again in a moment.";
    // How long "Close" tries again while another program is writing the settings, and how long
    // the event loop runs between two tries.
    static constexpr std::chrono::milliseconds kOthersWritingPatience{2000};
    static constexpr std::chrono::milliseconds kOthersWritingRetry{50};

    // The window's layout, in twips.
    static platform::WindowSpec layout();

    SettingsWindow(Services services, HandlerGuard& guard, EditedEntries entries);
    ~SettingsWindow();

    // Shows the window; the first time, it is made and loaded. "Close" frees the native window, and
    // the next show() makes it again as it was.
    void show();

    void load();
    void chooseRow();
    void add();           // "Add"
    void applyChanges();  // "Apply Changes"
    void deleteEntry();   // "Delete"
    void browse();        // "Browse"
    void close();         // "Close"
    // A program chosen in Browse or dropped on the window: its command line goes to the path
    // box, and an installed application's name to the name box when that is empty.
    void takeProgram(const std::string& file);

    // True while the window is on screen: from show() until "Close" saved and hid it.
    bool shown() const { return shown_; }
    // True while "Close" waits for another program to finish writing the settings. Nothing done
    // to the window meanwhile has any effect.
    bool saving() const { return saving_; }

    // The rows as the list shows them.
    const std::vector<std::string>& rows() const { return rows_.rows(); }
    platform::NativeWindow* window() const { return window_.get(); }

private:
    // Makes the native window: loaded the first time, else as "Close" left it.
    void make();
    // A value that differs, all but surely, for rows that differ.
    static std::size_t fingerprint(const std::vector<std::string>& rows);
    void addRow(const std::string& name);
    // Shows the table's names as the rows, unless they are the rows already.
    void showRows();
    void failAdd();
    platform::SettingsStore::SaveResult::Status save();
    // `action`, unless a save is waiting.
    std::function<void()> unlessSaving(void (SettingsWindow::*action)());

    EditedEntries entries_;
    platform::Toolkit& toolkit_;
    platform::SettingsStore& store_;
    platform::ProgramStarter& starter_;
    const platform::Text& text_;
    SortedRows rows_;
    EntryChanges changes_;  // what "Close" has yet to save
    WindowController window_;
    platform::FileDialog fileDialog_;
    bool shown_ = false;
    bool saving_ = false;
    std::size_t freedRows_ = 0;  // the rows' fingerprint when "Close" freed the window
};

}  // namespace orvanto
