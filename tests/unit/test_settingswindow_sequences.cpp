// SPDX-License-Identifier: MIT
// Random sequences of what a user does with the settings window and the tray menu, checked
// after every step against a model of the entries the user expects: rows, table, store and menu
// agree, entries vanish only by "Delete", nothing escapes a handler, a launch starts the entry
// its slot names. A failing sequence is shrunk and printed with its seed.
//
// ORVANTO_SEQUENCE_SEED picks the first seed (fixed by default, so a run can be repeated);
// ORVANTO_SEQUENCE_RUNS sets how many sequences run (a thousand by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "settings/settingswindow.h"
#include "settings/sortedrows.h"
#include "store/entrystore.h"
#include "support/fakeplatform.h"
#include "support/platformtext.h"
#include "tray/traywindow.h"
#include "ui/handlerguard.h"

namespace orvanto {
namespace {

using S = SettingsWindow;

// A store on a pretend disk: a save applies its sets there at once, unless the test makes it
// fail or find another program writing. Another program's edits go straight to the disk.
class DiskStore final : public platform::SettingsStore {
public:
    explicit DiskStore(const platform::Text& text) : text_(text) {}

    std::string get(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view fallback) const override {
        const auto it = disk_.find(address(application, section, key));
        return it == disk_.end() ? std::string(fallback) : it->second;
    }
    SaveResult save(const std::function<void(Edit&)>& edit) override {
        if (heldFor > 0) {
            --heldFor;
            return {SaveResult::Status::HeldByAnother, {}};
        }
        if (failNextSave) {
            failNextSave = false;
            return {SaveResult::Status::Failed, "the disk refused"};
        }
        Editing editing(*this);
        edit(editing);
        return {};
    }
    void seed(const std::string& key, const std::string& value) {
        disk_[address(kApplication, kSection, key)] = value;
    }
    void erase(const std::string& key) { disk_.erase(address(kApplication, kSection, key)); }
    std::string onDisk(const std::string& key) const {
        const auto it = disk_.find(address(kApplication, kSection, key));
        return it == disk_.end() ? "<missing>" : it->second;
    }

    bool failNextSave = false;
    int heldFor = 0;  // the next saves that find another program writing

private:
    class Editing final : public Edit {
    public:
        explicit Editing(DiskStore& store) : store_(store) {}
        std::optional<std::string> get(std::string_view application, std::string_view section,
                                       std::string_view key) const override {
            const auto it = store_.disk_.find(store_.address(application, section, key));
            if (it == store_.disk_.end()) return std::nullopt;
            return it->second;
        }
        bool holds(std::string_view application, std::string_view section,
                   std::string_view key) const override {
            return get(application, section, key).has_value();
        }
        void set(std::string_view application, std::string_view section, std::string_view key,
                 std::string_view value) override {
            store_.disk_[store_.address(application, section, key)] = value;
        }

    private:
        DiskStore& store_;
    };

    using Address = std::tuple<std::string, std::string, std::string>;
    Address address(std::string_view application, std::string_view section,
                    std::string_view key) const {
        return {text_.foldCase(application), text_.foldCase(section), text_.foldCase(key)};
    }

    const platform::Text& text_;
    std::map<Address, std::string> disk_;
};

// One running copy of the program on the headless toolkit.
struct Program {
    Program(DiskStore& store, const platform::Text& text)
        : form({toolkit, tray, store, starter, text, machine}) {
        form.load();
    }

    // Right-button release over the icon, then the menu item `index`.
    void choose(int index) {
        toolkit.choose = [index](const auto&) { return index; };
        tray.requestMenu();
    }
    test::FakeWindow* settings() const {
        return form.settingsWindow()
                   ? static_cast<test::FakeWindow*>(form.settingsWindow()->window())
                   : nullptr;
    }

    test::FakeToolkit toolkit;
    test::FakeTray tray;
    test::FakeStarter starter;
    test::NoMachine machine;
    TrayWindow form;
};

enum class Kind {
    OpenSettings,  // "Settings" from the tray menu
    PickRow,       // a click on the row `text` (none: a click below the rows)
    TypeName,
    TypePath,
    Add,
    Apply,
    Delete,
    Browse,  // picks `text`, or cancels when empty
    Close,
    CloseFailing,           // "Close" while the disk refuses the save
    CloseWhileOthersWrite,  // "Close" while another program writes for `n` tries, and the user
                            // clicks and types meanwhile
    Launch,                 // launch slot `n` from the tray menu
    ExitWhileBoxUp,
    Restart,            // "Exit" from the tray menu, then a new start
    OtherAdds,          // another copy saves a new entry of its own
    OtherDeletesValue,  // another tool deletes the value of listed entry `n`
    OtherRemovesName,   // another copy deletes listed name `n` from the list
};

struct Step {
    Kind kind;
    std::string text{};
    int n = 0;
};

std::string describe(const Step& step) {
    static const char* const names[] = {"open Settings",
                                        "click row",
                                        "type name",
                                        "type path",
                                        "Add",
                                        "Apply Changes",
                                        "Delete",
                                        "Browse",
                                        "Close",
                                        "Close, the disk refusing",
                                        "Close while another program writes",
                                        "launch slot",
                                        "while the next box is up, choose Exit",
                                        "Exit and start again",
                                        "another copy adds an entry",
                                        "another tool deletes the value of listed entry",
                                        "another copy deletes listed name"};
    std::ostringstream out;
    out << names[static_cast<int>(step.kind)];
    switch (step.kind) {
        case Kind::PickRow:
        case Kind::TypeName:
        case Kind::TypePath:
        case Kind::Browse:
            out << " \"" << step.text << '"';
            break;
        case Kind::Launch:
        case Kind::CloseWhileOthersWrite:
        case Kind::OtherDeletesValue:
        case Kind::OtherRemovesName:
            out << ' ' << step.n;
            break;
        default:
            break;
    }
    return out.str();
}

struct Entry {
    std::string name;
    std::string path;
};

// The initial store: the "list" text and each key's value.
struct Seed {
    std::string list;
    std::vector<std::pair<std::string, std::string>> values;
};

// Runs steps on a fresh program over a seeded store, checking after each one. The model is
// what the user expects: the entries the window holds, and the entries saved.
class Session {
public:
    explicit Session(const Seed& seed) : rowsOrder_(text_) {
        for (const auto& [key, value] : seed.values) store_.seed(key, value);
        store_.seed(std::string(kListKey), seed.list);
        start();
    }

    // The program's own choices, for making steps that mean something now.
    const Program& program() const { return *program_; }

    std::optional<std::string> apply(const Step& step) {
        auto* window = program_->settings();
        const bool shown = window != nullptr && window->visible;
        switch (step.kind) {
            case Kind::OpenSettings:
                program_->choose(TrayWindow::kMenuSettings);
                break;
            case Kind::PickRow:
                if (!shown) return {};
                window->pick(S::entryList, step.text);
                break;
            case Kind::TypeName:
            case Kind::TypePath:
                if (!shown) return {};
                window->type(step.kind == Kind::TypeName ? S::nameBox : S::pathBox, step.text);
                break;
            case Kind::Add:
                if (!shown) return {};
                expectAdd(*window);
                window->click(S::addButton);
                break;
            case Kind::Apply:
                if (!shown || !window->enabled(S::applyButton)) return {};
                expectApply(*window);
                window->click(S::applyButton);
                break;
            case Kind::Delete:
                if (!shown || !window->enabled(S::deleteButton)) return {};
                if (const int row = window->listIndex(S::entryList); row >= 0) {
                    const auto& name = window->controls[S::entryList].rows.at(row);
                    erase(window_, name);
                    deletedHere_.push_back(name);
                }
                window->click(S::deleteButton);
                break;
            case Kind::Browse:
                if (!shown) return {};
                program_->toolkit.chosenFile = step.text;
                window->click(S::browseButton);
                break;
            case Kind::Close:
            case Kind::CloseFailing:
                if (!shown) return {};
                store_.failNextSave = step.kind == Kind::CloseFailing;
                window->click(S::closeButton);
                if (step.kind == Kind::Close) merge();
                return checkClose(*window, step.kind == Kind::Close);
            case Kind::CloseWhileOthersWrite:
                if (!shown) return {};
                return closeWhileOthersWrite(*window, step.n);
            case Kind::Launch:
                return launch(step.n);
            case Kind::ExitWhileBoxUp:
                program_->toolkit.whileBoxUp = [this] { program_->choose(TrayWindow::kMenuExit); };
                break;
            case Kind::Restart:
                program_->toolkit.whileBoxUp = nullptr;
                program_->choose(TrayWindow::kMenuExit);
                if (program_->form.settingsWindow() != nullptr)
                    return "after Exit the settings window is still loaded";
                start();
                break;
            case Kind::OtherAdds: {
                const Entry added{"Other " + std::to_string(othersMade_++), step.text};
                const auto list = store_.onDisk(std::string(kListKey));
                store_.seed(std::string(kListKey), list == "<missing>" || list.empty()
                                                       ? added.name
                                                       : list + "," + added.name);
                store_.seed(added.name, added.path);
                othersAdded_.push_back(added);
                break;
            }
            case Kind::OtherDeletesValue: {
                // An entry the user sees: its value comes back with the next save.
                std::vector<std::string> seen;
                for (const auto& name : diskList())
                    if (find(window_, name)) seen.push_back(name);
                if (seen.empty()) return {};
                store_.erase(seen[static_cast<std::size_t>(step.n) % seen.size()]);
                break;
            }
            case Kind::OtherRemovesName: {
                auto names = diskList();
                if (names.empty()) return {};
                const auto gone = names[static_cast<std::size_t>(step.n) % names.size()];
                std::string list;
                for (const auto& name : names)
                    if (!same(name, gone)) list += (list.empty() ? "" : ",") + name;
                store_.seed(std::string(kListKey), list);
                erase(othersAdded_, gone);  // never seen here: it stays gone
                break;
            }
        }
        return check();
    }

private:
    bool same(const std::string& a, const std::string& b) const {
        return text_.foldCase(a) == text_.foldCase(b);
    }
    const Entry* find(const std::vector<Entry>& entries, const std::string& name) const {
        for (const auto& entry : entries)
            if (same(entry.name, name)) return &entry;
        return nullptr;
    }
    void erase(std::vector<Entry>& entries, const std::string& name) const {
        std::erase_if(entries, [&](const Entry& e) { return same(e.name, name); });
    }

    // The names the list on disk holds, as a reader must take them: each piece once, none
    // empty, not the list's key.
    std::vector<std::string> diskList() const {
        std::vector<std::string> names;
        const auto list = store_.onDisk(std::string(kListKey));
        if (list == "<missing>") return names;
        std::string piece;
        std::istringstream pieces(list);
        while (std::getline(pieces, piece, ',')) {
            if (piece.empty() || same(piece, std::string(kListKey)) ||
                std::any_of(names.begin(), names.end(),
                            [&](const std::string& name) { return same(name, piece); }))
                continue;
            names.push_back(piece);
        }
        return names;
    }

    // A new start reads what the disk holds; a name without its value has an empty path.
    void start() {
        program_ = std::make_unique<Program>(store_, text_);
        saved_.clear();
        for (const auto& name : diskList()) {
            const auto path = store_.onDisk(name);
            saved_.push_back({name, path == "<missing>" ? "" : path});
        }
        window_ = saved_;
        deletedHere_.clear();
        othersAdded_.clear();
    }

    // What a good save leaves: the user's entries, with what another copy added meanwhile, in
    // row order; the menu's rebuild then reads them all.
    void merge() {
        for (const auto& entry : othersAdded_) {
            const bool deleted =
                std::any_of(deletedHere_.begin(), deletedHere_.end(),
                            [&](const std::string& name) { return same(name, entry.name); });
            if (!find(window_, entry.name) && !deleted) window_.push_back(entry);
        }
        saved_ = window_;
        std::sort(saved_.begin(), saved_.end(), [this](const Entry& a, const Entry& b) {
            return rowsOrder_.before(a.name, b.name);
        });
        deletedHere_.clear();
        othersAdded_.clear();
    }

    // "Add" takes a new name that is not the list's key, has no comma, while the menu has room.
    void expectAdd(const test::FakeWindow& window) {
        const auto name = window.text(S::nameBox);
        if (name.empty() || name.find(',') != std::string::npos ||
            same(name, std::string(kListKey)) || find(window_, name) != nullptr ||
            window_.size() >= kMenuSlots)
            return;
        window_.push_back({name, window.text(S::pathBox)});
    }

    // "Apply Changes" gives the selected row's entry the path box's text, when the name box
    // still names that entry.
    void expectApply(const test::FakeWindow& window) {
        const int row = window.listIndex(S::entryList);
        const auto name = window.text(S::nameBox);
        if (row < 0 || name.empty() || window.text(S::entryFrame) != name) return;
        const auto& selected = window.controls[S::entryList].rows.at(static_cast<std::size_t>(row));
        if (!same(selected, name)) return;
        erase(window_, selected);
        window_.push_back({name, window.text(S::pathBox)});
    }

    std::optional<std::string> check() const {
        for (const auto& box : program_->toolkit.boxes) {
            if (box.text.rfind(HandlerGuard::kFailed, 0) == 0)
                return "a handler failed: " + box.text;
        }
        if (program_->toolkit.ended != 0) return "the program ended";
        const auto* window = program_->settings();
        // A hidden window shows the table's rows again when it is opened.
        if (window == nullptr || !window->visible) return compareTable(program_->form.entryTable());
        const auto& rows = window->controls[S::entryList].rows;
        if (rows != program_->form.settingsWindow()->rows())
            return "the list shows other rows than it keeps";
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (rowsOrder_.before(rows[i], rows[i - 1]))
                return "rows out of order: \"" + rows[i - 1] + "\" before \"" + rows[i] + '"';
        }
        if (rows.size() != window_.size()) {
            return "the list has " + std::to_string(rows.size()) + " rows, the user expects " +
                   std::to_string(window_.size());
        }
        for (const auto& row : rows) {
            if (find(window_, row) == nullptr)
                return "row \"" + row + "\" is no entry of the user's";
        }
        return compareTable(program_->form.entryTable());
    }

    std::optional<std::string> compareTable(const EntryTable& table) const {
        if (table.count() != window_.size()) {
            return "the table holds " + std::to_string(table.count()) +
                   " entries, the user expects " + std::to_string(window_.size());
        }
        for (const auto& entry : window_) {
            if (!table.contains(entry.name)) return "entry \"" + entry.name + "\" is lost";
            if (table.pathOf(entry.name) != entry.path)
                return "entry \"" + entry.name + "\" has path \"" +
                       std::string(table.pathOf(entry.name)) + "\", the user typed \"" +
                       entry.path + '"';
        }
        return {};
    }

    std::optional<std::string> checkClose(const test::FakeWindow& window, bool saves) {
        if (auto fault = check()) return fault;
        const auto& boxes = program_->toolkit.boxes;
        const bool refused = !boxes.empty() && boxes.back().text == S::kNotSaved;
        if (!saves) {
            if (!refused || !window.visible) return "a refused save did not say so and stay open";
            program_->toolkit.boxes.clear();
            return {};
        }
        if (refused || window.visible) return "a save that worked was said to fail";
        // On disk: the list in row order, each entry's path under its name.
        std::string list;
        for (const auto& entry : saved_) {
            list += (list.empty() ? "" : ",") + entry.name;
            if (store_.onDisk(entry.name) != entry.path)
                return "on disk, \"" + entry.name + "\" holds \"" + store_.onDisk(entry.name) + '"';
        }
        if (store_.onDisk(std::string(kListKey)) != list)
            return "on disk the list is \"" + store_.onDisk(std::string(kListKey)) + "\", not \"" +
                   list + '"';
        // The menu: the first slots show the saved entries in order.
        std::vector<std::string> captions;
        for (const auto& slot : program_->form.launchSlots())
            if (slot.visible) captions.push_back(slot.caption);
        for (std::size_t i = 0; i < captions.size() || i < saved_.size(); ++i) {
            if (i == TrayWindow::kSlotCount) break;
            if (i >= captions.size() || i >= saved_.size() || captions[i] != saved_[i].name)
                return "the menu's slot " + std::to_string(i) + " does not show the saved entry";
        }
        return {};
    }

    // The save waits while another program writes; what the user does meanwhile with the window,
    // the icon and a second start has no effect, and the save goes through once the other is done.
    std::optional<std::string> closeWhileOthersWrite(test::FakeWindow& window, int tries) {
        auto& toolkit = program_->toolkit;
        const auto boxes = toolkit.boxes.size();
        store_.heldFor = tries;
        toolkit.served = 0;
        toolkit.whileServing = [&](std::chrono::milliseconds) {
            const auto& rows = window.controls[S::entryList].rows;
            if (!rows.empty()) window.pick(S::entryList, rows.front());
            window.click(S::deleteButton);
            window.type(S::nameBox, "Meanwhile");
            window.click(S::addButton);
            window.click(S::applyButton);
            window.click(S::closeButton);
            window.handler({platform::WindowEvent::Kind::FileDropped, -1, "/usr/bin/dropped"});
            program_->choose(TrayWindow::kMenuExit);
            program_->tray.chosen(TrayWindow::kMenuSettings);
            program_->form.secondCopyStarted();
            program_->form.endRequested();
        };
        window.click(S::closeButton);
        toolkit.whileServing = nullptr;
        if (toolkit.served != tries)
            return "the save was tried " + std::to_string(toolkit.served + 1) + " times, not " +
                   std::to_string(tries + 1);
        if (toolkit.boxes.size() != boxes) return "a save that went through said something";
        merge();
        return checkClose(window, true);
    }

    // A slot starts what its entry holds now; a slot whose entry is gone says so in a box.
    std::optional<std::string> launch(int slot) {
        const auto& item = program_->form.launchSlots().at(static_cast<std::size_t>(slot));
        if (!item.visible) return {};
        const auto startsBefore = program_->starter.started.size();
        const auto boxesBefore = program_->toolkit.boxes.size();
        program_->choose(slot);
        if (auto fault = check()) return fault;
        const auto* entry = find(window_, item.caption);
        const auto& started = program_->starter.started;
        if (entry == nullptr) {
            if (started.size() != startsBefore || program_->toolkit.boxes.size() != boxesBefore + 1)
                return "a slot whose entry was deleted did not say so";
            return {};
        }
        if (started.size() != startsBefore + 1 || started.back().commandLine != entry->path)
            return "slot \"" + item.caption + "\" did not start \"" + entry->path + '"';
        return {};
    }

    test::PlatformText text_;
    DiskStore store_{text_};
    SortedRows rowsOrder_;
    std::unique_ptr<Program> program_;
    std::vector<Entry> saved_;              // what the user saved last
    std::vector<Entry> window_;             // what the user expects the window to hold
    std::vector<std::string> deletedHere_;  // names deleted since the last save or start
    std::vector<Entry> othersAdded_;        // entries another copy added since then
    int othersMade_ = 0;
};

const char* const kNames[] = {"Alpha", "alpha",  "ALPHA", "Beta", " Gamma ", "gamma", "Ärger",
                              "ärger", "Straße", "list",  "LIST", "List2",   "x",     "X",
                              "Zed",   "Émile",  "émile", "a,b",  "",        "Omega", "ß"};
const char* const kPaths[] = {"",
                              "/usr/bin/xterm",
                              "/opt/My App/run",
                              "C:\\Tools\\app.exe",
                              "xterm -T My\\ Term",
                              "/tmp/\xc3\xa9t\xc3\xa9"};

template <typename T, std::size_t N>
const T& any(std::mt19937& random, const T (&from)[N]) {
    return from[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

Seed makeSeed(std::mt19937& random) {
    Seed seed;
    std::vector<std::string> pieces;
    if (random() % 4 == 0) {
        // Near the menu's limit, or past it.
        const auto count = 50 + random() % 8;
        for (unsigned i = 0; i < count; ++i) pieces.push_back("Entry " + std::to_string(10 + i));
    }
    const auto extra = random() % 8;
    for (unsigned i = 0; i < extra; ++i) {
        const std::string name = any(random, kNames);
        if (name.find(',') == std::string::npos) pieces.push_back(name);
    }
    std::shuffle(pieces.begin(), pieces.end(), random);
    for (const auto& piece : pieces) {
        seed.list += (seed.list.empty() ? "" : ",") + piece;
        if (!piece.empty() && random() % 8 != 0)
            seed.values.emplace_back(piece, any(random, kPaths));
    }
    return seed;
}

Step makeStep(std::mt19937& random, const Program& program) {
    const auto* window = program.settings();
    std::vector<std::string> rows;
    if (window != nullptr) rows = window->controls[S::entryList].rows;
    auto aName = [&]() -> std::string {
        if (!rows.empty() && random() % 2 == 0) {
            std::string row = rows[random() % rows.size()];
            // The same name in another case.
            if (random() % 3 == 0 && !row.empty() &&
                std::isalpha(static_cast<unsigned char>(row[0])))
                row[0] = static_cast<char>(row[0] ^ 0x20);
            return row;
        }
        if (random() % 6 == 0) return "Entry " + std::to_string(random() % 70);
        if (random() % 12 == 0) return std::string(300 + random() % 2, 'W');  // very long
        return any(random, kNames);
    };
    switch (random() % 22) {
        case 0:
            return {Kind::OpenSettings};
        case 1:
        case 2:
        case 3:
            return {Kind::PickRow,
                    rows.empty() || random() % 8 == 0 ? "" : rows[random() % rows.size()]};
        case 4:
        case 5:
            return {Kind::TypeName, aName()};
        case 6:
        case 7:
            return {Kind::TypePath, any(random, kPaths)};
        case 8:
        case 9:
            return {Kind::Add};
        case 10:
        case 11:
            return {Kind::Apply};
        case 12:
            return {Kind::Delete};
        case 13:
            return {Kind::Browse, random() % 2 ? "" : any(random, kPaths)};
        case 14:
        case 15:
            return {Kind::Close};
        case 16:
            if (random() % 2 == 0)
                return {Kind::CloseWhileOthersWrite, "", static_cast<int>(1 + random() % 3)};
            return {Kind::CloseFailing};
        case 17:
            return {Kind::Launch, "", static_cast<int>(random() % TrayWindow::kSlotCount)};
        case 18:
            return {Kind::ExitWhileBoxUp};
        case 19:
            return random() % 3 == 0 ? Step{Kind::Restart} : Step{Kind::OpenSettings};
        default:
            switch (random() % 3) {
                case 0:
                    return {Kind::OtherAdds, any(random, kPaths)};
                case 1:
                    return {Kind::OtherDeletesValue, "", static_cast<int>(random() % 64)};
                default:
                    return {Kind::OtherRemovesName, "", static_cast<int>(random() % 64)};
            }
    }
}

// The first step at which the steps fail, and why.
std::optional<std::pair<std::size_t, std::string>> replay(const Seed& seed,
                                                          const std::vector<Step>& steps) {
    Session session(seed);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (auto fault = session.apply(steps[i])) return std::pair{i, *fault};
    }
    return {};
}

// Drops every step the failure does not need.
std::vector<Step> shrink(const Seed& seed, std::vector<Step> steps) {
    for (bool smaller = true; smaller;) {
        smaller = false;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            auto fewer = steps;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
            if (replay(seed, fewer)) {
                steps = std::move(fewer);
                smaller = true;
                --i;
            }
        }
    }
    return steps;
}

unsigned long fromEnvironment(const char* name, unsigned long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : fallback;
}

TEST(SettingSequences, NoSequenceOfClicksLosesAnEntryOrStartsTheWrongOne) {
    const auto firstSeed = fromEnvironment("ORVANTO_SEQUENCE_SEED", 20261222);
    const auto runs = fromEnvironment("ORVANTO_SEQUENCE_RUNS", 1000);
    constexpr std::size_t kSteps = 60;
    for (unsigned long run = 0; run < runs; ++run) {
        const auto seedNumber = static_cast<std::mt19937::result_type>(firstSeed + run);
        std::mt19937 random(seedNumber);
        const Seed seed = makeSeed(random);
        std::vector<Step> steps;
        std::optional<std::string> fault;
        {
            Session session(seed);
            while (steps.size() < kSteps && !fault) {
                steps.push_back(makeStep(random, session.program()));
                fault = session.apply(steps.back());
            }
        }
        if (!fault) continue;
        steps = shrink(seed, steps);
        const auto failure = replay(seed, steps);
        std::ostringstream story;
        story << "seed " << seedNumber << " (ORVANTO_SEQUENCE_SEED=" << seedNumber
              << " ORVANTO_SEQUENCE_RUNS=1), stored list \"" << seed.list << "\":\n";
        for (const auto& step : steps) story << "  " << describe(step) << '\n';
        story << "fails: " << (failure ? failure->second : *fault);
        FAIL() << story.str();
    }
}

}  // namespace
}  // namespace orvanto
