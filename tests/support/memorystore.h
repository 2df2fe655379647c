// SPDX-License-Identifier: MIT
// A settings store in memory that records every set, for checking what was written and in which
// order. Names compare by folding, as in the real stores.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/settingsstore.h"
#include "platform/text.h"

namespace orvanto::test {

class MemoryStore final : public platform::SettingsStore {
public:
    explicit MemoryStore(const platform::Text& text) : text_(text) {}

    std::string get(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view fallback) const override {
        auto it = values_.find(address(application, section, key));
        return it == values_.end() ? std::string(fallback) : it->second;
    }
    void set(std::string_view application, std::string_view section, std::string_view key,
             std::string_view value) override {
        values_[address(application, section, key)] = value;
        sets.emplace_back(std::string(key), std::string(value));
    }
    bool commit() override {
        ++commits;
        return commitSucceeds;
    }
    std::string readReport() const override { return report; }

    std::vector<std::pair<std::string, std::string>> sets;  // key, value, in order
    int commits = 0;
    bool commitSucceeds = true;
    std::string report;  // what readReport() says

private:
    std::tuple<std::string, std::string, std::string> address(std::string_view application,
                                                              std::string_view section,
                                                              std::string_view key) const {
        return {text_.foldCase(application), text_.foldCase(section), text_.foldCase(key)};
    }

    const platform::Text& text_;
    std::map<std::tuple<std::string, std::string, std::string>, std::string> values_;
};

}  // namespace orvanto::test
