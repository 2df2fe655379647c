// SPDX-License-Identifier: MIT
#include "settings/settingswindow.h"

#include <algorithm>
#include <functional>

#include "store/entrystore.h"
#include "ui/formfont.h"

namespace orvanto {

namespace {

using platform::Align;
using platform::ControlKind;
using platform::ControlSpec;
using platform::Font;

const Font kBold825{"MS Sans Serif", 8.25, true};
const Font kBold975{"MS Sans Serif", 9.75, true};

// The length of UTF-8 `text` in UTF-16 units: one per character, two for those beyond U+FFFF.
std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++length;  // a character's first byte
        if (byte >= 0xF0) ++length;           // the lead of a four-byte form
    }
    return length;
}

}  // namespace

platform::WindowSpec SettingsWindow::layout() {
    platform::WindowSpec layout;
    layout.caption = "Orvanto Settings";
    layout.font = kFormFont;
    layout.clientWidth = 7365;
    layout.clientHeight = 3315;
    layout.controlBox = false;
    layout.centred = true;
    layout.takesDroppedFiles = true;
    layout.controls.resize(kControlCount);
    auto control = [&](Control id, const char* name, ControlKind kind, platform::Rect rect,
                       const char* text, Font font, int tabIndex) -> ControlSpec& {
        return platform::declare(layout, id, name, kind, rect, text, std::move(font), tabIndex);
    };
    control(entryFrame, "Frame1", ControlKind::Frame, {120, 1920, 7095, 1335}, "", {}, 0);
    control(entryList, "List1", ControlKind::ListBox, {240, 120, 3975, 1620}, "", {}, 1)
        .accessibleName = "Entries";
    control(addButton, "Command2", ControlKind::Button, {4440, 120, 1215, 375}, "Add", kBold825, 2);
    control(applyButton, "Command3", ControlKind::Button, {4320, 1320, 1695, 375}, "Apply Changes",
            kBold825, 3);
    control(deleteButton, "Command4", ControlKind::Button, {4440, 720, 1215, 375}, "Delete",
            kBold825, 4);
    // The boxes are called what their labels say.
    for (auto [id, name, rect, tab, called] :
         {std::tuple{nameBox, "Text2", platform::Rect{960, 360, 4575, 285}, 5, "Name"},
          std::tuple{pathBox, "Text1", platform::Rect{960, 840, 4575, 285}, 6, "Path"}}) {
        auto& box = control(id, name, ControlKind::TextBox, rect, "", {}, tab);
        box.parent = entryFrame;
        box.accessibleName = called;
    }
    control(browseButton, "Command5", ControlKind::Button, {5760, 840, 1215, 375}, "Browse",
            kBold825, 7)
        .parent = entryFrame;
    for (auto [id, name, rect, text, tab] :
         {std::tuple{pathLabel, "Label1(0)", platform::Rect{240, 840, 735, 255}, "Path : ", 8},
          std::tuple{nameLabel, "Label1(1)", platform::Rect{120, 360, 855, 255}, "Name : ", 9}}) {
        auto& label = control(id, name, ControlKind::Label, rect, text, kBold975, tab);
        label.parent = entryFrame;
        label.align = Align::Centre;
        label.autoSize = true;
    }
    control(closeButton, "Command1", ControlKind::Button, {6000, 120, 1215, 495}, "Close", kBold975,
            10);
    return layout;
}

SettingsWindow::SettingsWindow(Services services, HandlerGuard& guard, EditedEntries entries)
    : entries_(std::move(entries)),
      toolkit_(services.toolkit),
      store_(services.store),
      starter_(services.starter),
      text_(services.text),
      rows_(services.text),
      changes_(services.text),
      window_(services.toolkit, guard, layout()) {
    window_.on(entryList, unlessSaving(&SettingsWindow::chooseRow));
    window_.on(addButton, unlessSaving(&SettingsWindow::add));
    window_.on(applyButton, unlessSaving(&SettingsWindow::applyChanges));
    window_.on(deleteButton, unlessSaving(&SettingsWindow::deleteEntry));
    window_.on(browseButton, unlessSaving(&SettingsWindow::browse));
    window_.on(closeButton, unlessSaving(&SettingsWindow::close));
    window_.onDrop([this](const std::string& file) {
        if (!saving_) takeProgram(file);
    });
    fileDialog_.title = "Select File";
    fileDialog_.defaultExtension = "exe";
}

SettingsWindow::~SettingsWindow() = default;

std::function<void()> SettingsWindow::unlessSaving(void (SettingsWindow::*action)()) {
    // While "Close" waits, the event loop runs: a click must not change the entries being saved,
    // nor start a second save inside the first.
    return [this, action] {
        if (!saving_) (this->*action)();
    };
}

void SettingsWindow::show() {
    if (!window_) {
        make();
    } else if (!shown_) {
        window_.keep();  // shown again before "Close" freed it
        showRows();      // the last save's rebuild may have brought names another copy added
    }
    // Chosen again while it is open, it comes forward with the focus where the user left it.
    const bool opening = !shown_;
    window_->show();
    shown_ = true;
    if (opening) window_->setFocus(entryList);
}

void SettingsWindow::make() {
    const bool again = window_.released();
    window_.make();
    if (!again) {
        load();
        return;
    }
    // Freed by the last "Close": the table's names, which are the rows it listed unless the
    // rebuild brought others, then the boxes, the frame, the selection and the buttons as they
    // were. A window kept would have shown new names with no row selected; so does this one.
    const auto names = entries_.table.names();
    rows_.assign(std::vector<std::string>(names.begin(), names.end()));
    window_->listSetRows(entryList, rows_.rows());
    window_.restore();
    if (fingerprint(rows_.rows()) != freedRows_) window_->listSelect(entryList, -1);
}

std::size_t SettingsWindow::fingerprint(const std::vector<std::string>& rows) {
    std::size_t print = rows.size();
    for (const auto& row : rows) print = print * 1000003u ^ std::hash<std::string>{}(row);
    return print;
}

void SettingsWindow::addRow(const std::string& name) {
    const int row = rows_.insert(name);
    window_->listInsert(entryList, row, name);
}

void SettingsWindow::showRows() {
    // Every entry, also those past the menu's last slot: the table holds what the last rebuild
    // read. Sorted once, and handed to the list box in one batch.
    const auto names = entries_.table.names();
    if (names.size() == rows_.rows().size() &&
        std::all_of(rows_.rows().begin(), rows_.rows().end(),
                    [&](const std::string& row) { return entries_.table.contains(row); })) {
        return;  // the rows are the table's already
    }
    rows_.assign(std::vector<std::string>(names.begin(), names.end()));
    window_->listSetRows(entryList, rows_.rows());
}

void SettingsWindow::load() {
    showRows();
    window_->setEnabled(applyButton, false);
    window_->setEnabled(deleteButton, false);
    window_->setEnabled(pathBox, true);
}

void SettingsWindow::chooseRow() {
    const int row = window_->listIndex(entryList);
    if (row < 0) {
        return;
    }
    const std::string name = rows_.at(row);
    window_->setText(entryFrame, name);
    window_->setText(nameBox, name);
    // By the row's own text: a name keeps its blanks.
    const auto& table = entries_.table;
    window_->setText(pathBox, table.contains(name) ? table.pathOf(name) : std::string_view());
    window_->setEnabled(deleteButton, true);
    window_->setEnabled(applyButton, true);
}

void SettingsWindow::failAdd() {
    window_->setText(pathBox, "");
    window_->setText(nameBox, "");
    window_->setText(entryFrame, "");
    window_->setFocus(nameBox);
}

void SettingsWindow::add() {
    const std::string name = window_->text(nameBox);
    if (!name.empty()) {
        auto& table = entries_.table;
        if (name.find(',') != std::string::npos) {
            // Saved, such a name would split into other entries at the next read.
            toolkit_.messageBox(kCommaRefused, "", platform::MessageStyle::Critical, window_.get());
            return;
        }
        if (utf16Length(name) > kLongestName) {
            // Saved, the registry would refuse it, and with it the rest of the save.
            toolkit_.messageBox(kNameTooLong, "", platform::MessageStyle::Critical, window_.get());
            return;
        }
        if (table.sameName(name, kListKey)) {
            // Saved, its path would overwrite the list itself.
            toolkit_.messageBox(kListRefused, "", platform::MessageStyle::Critical, window_.get());
            return;
        }
        if (table.contains(name)) {
            failAdd();
            return;
        }
        if (table.count() >= kMenuSlots) {
            toolkit_.messageBox(kMenuFull, "", platform::MessageStyle::Critical, window_.get());
            return;
        }
        table.add(name, window_->text(pathBox));
        changes_.setPath(name);
        addRow(name);
    }
    window_->repaint(entryList);
}

void SettingsWindow::applyChanges() {
    const int row = window_->listIndex(entryList);
    const std::string name = window_->text(nameBox);
    auto& table = entries_.table;
    // Only the selected row's own entry takes the new path. A failed Add empties the name box and
    // the frame alike, and an empty name must not replace the entry.
    if (row >= 0 && !name.empty() && window_->text(entryFrame) == name &&
        table.sameName(rows_.at(row), name) && table.contains(name)) {
        const std::string selected = rows_.at(row);
        const std::string path = window_->text(pathBox);
        if (path != table.pathOf(selected) || name != selected) {
            changes_.remove(selected);
            changes_.setPath(name);
        }
        table.remove(selected);
        rows_.remove(row);
        window_->listRemove(entryList, row);
        table.add(name, path);
        addRow(name);
    }
    window_->setEnabled(applyButton, false);
}

void SettingsWindow::deleteEntry() {
    const int row = window_->listIndex(entryList);
    if (row < 0) {
        return;
    }
    // The selected row's entry, whatever the name box says now.
    entries_.table.remove(rows_.at(row));
    changes_.remove(rows_.at(row));
    rows_.remove(row);
    window_->listRemove(entryList, row);
    window_->setText(pathBox, "");
    window_->setText(nameBox, "");
    window_->setEnabled(deleteButton, false);
}

void SettingsWindow::browse() {
    if (toolkit_.openFile(fileDialog_)) takeProgram(fileDialog_.fileName);
}

void SettingsWindow::takeProgram(const std::string& file) {
    // A command line that starts exactly the chosen program, blanks and all, or what an
    // installed application's description starts. Nothing is added before "Add".
    const auto chosen = starter_.programFor(file);
    window_->setText(pathBox, chosen.commandLine);
    if (window_->text(nameBox).empty() && !chosen.name.empty())
        window_->setText(nameBox, chosen.name);
    fileDialog_.fileName = file;  // Browse offers it again
}

platform::SettingsStore::SaveResult::Status SettingsWindow::save() {
    // While another program writes the settings, the same save is tried again for a moment, with
    // the icon, the bus and the hand-over served in between. "Close" runs as a handler, so the
    // guard is busy meanwhile: the icon opens no menu (no "Exit") and a second start shows nothing.
    struct Saving {
        explicit Saving(bool& flag) : saving(flag) { saving = true; }
        ~Saving() { saving = false; }
        bool& saving;
    } waiting(saving_);
    using Status = platform::SettingsStore::SaveResult::Status;
    auto result = saveEntries(store_, entries_.table, changes_, text_);
    const auto giveUp = std::chrono::steady_clock::now() + kOthersWritingPatience;
    while (result.status == Status::HeldByAnother && std::chrono::steady_clock::now() < giveUp) {
        toolkit_.serveEventsFor(kOthersWritingRetry);
        result = saveEntries(store_, entries_.table, changes_, text_);
    }
    return result.status;
}

void SettingsWindow::close() {
    // A save that failed is said, and the window stays as it is, so that nothing typed is lost
    // and the store keeps what it held.
    using Status = platform::SettingsStore::SaveResult::Status;
    if (const auto status = save(); status != Status::Saved) {
        toolkit_.messageBox(status == Status::HeldByAnother ? kOthersWriting : kNotSaved, "",
                            platform::MessageStyle::Critical, window_.get());
        return;
    }
    // The store holds every change now, and the rebuild reads them back with what others wrote.
    changes_.clear();
    entries_.rebuild();
    window_->hide();
    shown_ = false;
    // What the window holds (its rows above all) is given back until it is shown again, and the
    // sorted copy of the names with it: the table keeps them.
    window_.release([this] {
        freedRows_ = fingerprint(rows_.rows());
        std::vector<std::string> none;
        rows_.assign(std::move(none));
    });
}

}  // namespace orvanto
