// SPDX-License-Identifier: MIT
// A settings store in memory that records what its saves wrote, for checking what was written
// and in which order. Names compare by folding, as in the real stores.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/settingsstore.h"
#include "platform/text.h"

namespace orvanto::test {

// Values sit in one map under folded names. get() reads it directly, while save() hands its caller
// an Editing whose set() writes straight into the same map and notes each change in `sets`. The
// store's own set() and erase() alter the map without a note, so a test can play another program
// between saves. The public counters and switches decide how the next save ends and show what
// happened.
class MemoryStore final : public platform::SettingsStore {
public:
    explicit MemoryStore(const platform::Text& text) : text_(text) {}

    std::string get(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view fallback) const override {
        auto it = values_.find(address(application, section, key));
        return it == values_.end() ? std::string(fallback) : it->second;
    }
    // Each call counts in `saves`, refused ones too. A held store is reported before a failing
    // one: with heldFor 1 and saveSucceeds false, the first save gives HeldByAnother and the
    // second Failed. In both cases `edit` is not run, so the map and `sets` stay as they were.
    SaveResult save(const std::function<void(Edit&)>& edit) override {
        ++saves;
        if (heldFor > 0) {
            --heldFor;
            return {SaveResult::Status::HeldByAnother, {}};
        }
        if (!saveSucceeds) return {SaveResult::Status::Failed, "the test refused the save"};
        // Edits reach the map as they are made, so nothing is left to commit once `edit` returns.
        Editing editing(*this);
        edit(editing);
        return {};
    }
    std::vector<platform::StoreProblem> readProblems() const override { return problems; }

    // What another program or an earlier session wrote; not recorded in `sets`.
    void set(std::string_view application, std::string_view section, std::string_view key,
             std::string_view value) {
        values_[address(application, section, key)] = value;
    }
    void erase(std::string_view application, std::string_view section, std::string_view key) {
        values_.erase(address(application, section, key));
    }
    bool holds(std::string_view application, std::string_view section, std::string_view key) const {
        return values_.count(address(application, section, key)) != 0;
    }

    // Grows over all saves until the test clears it. The key is kept as the caller spelled it, not
    // folded.
    std::vector<std::pair<std::string, std::string>> sets;  // what saves changed: key, value
    int saves = 0;
    bool saveSucceeds = true;
    int heldFor = 0;  // the next saves that find another program writing
    std::vector<platform::StoreProblem> problems;  // what readProblems() says

private:
    class Editing final : public Edit {
    public:
        explicit Editing(MemoryStore& store) : store_(store) {}
        // Tells a missing value from an empty one, which the store's get() with its fallback
        // cannot.
        std::optional<std::string> get(std::string_view application, std::string_view section,
                                       std::string_view key) const override {
            if (!store_.holds(application, section, key)) return std::nullopt;
            return store_.get(application, section, key, {});
        }
        bool holds(std::string_view application, std::string_view section,
                   std::string_view key) const override {
            return store_.holds(application, section, key);
        }
        void set(std::string_view application, std::string_view section, std::string_view key,
                 std::string_view value) override {
            // Writing what is already there is no change and leaves no entry in `sets`. A missing
            // value equals no text, so a first write is recorded even when it is empty.
            if (get(application, section, key) == value) return;
            store_.set(application, section, key, value);
            store_.sets.emplace_back(std::string(key), std::string(value));
        }

    private:
        MemoryStore& store_;
    };

    // The three names are folded apart and kept apart, so "ab", "c" and "a", "bc" cannot meet in
    // one entry.
    std::tuple<std::string, std::string, std::string> address(std::string_view application,
                                                              std::string_view section,
                                                              std::string_view key) const {
        return {text_.foldCase(application), text_.foldCase(section), text_.foldCase(key)};
    }

    // Held by reference, so the text rules must outlive the store.
    const platform::Text& text_;
    std::map<std::tuple<std::string, std::string, std::string>, std::string> values_;
};

}  // namespace orvanto::test
