// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace orvanto::platform {

// The per-user settings store: text values addressed by application, section and key.
// Application, section and key names compare without regard to case.
class SettingsStore {
public:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    virtual ~SettingsStore() = default;

    // The stored value, or `fallback` when the application, section or key is missing.
    virtual std::string get(std::string_view application, std::string_view section,
                            std::string_view key, std::string_view fallback = {}) const = 0;

    // Stores a value, creating the application, section and key as needed. It may only be held
    // in memory until commit().
    virtual void set(std::string_view application, std::string_view section, std::string_view key,
                     std::string_view value) = 0;

    // Makes every earlier set() durable. Returns false when they could not all be saved. Never
    // waits for another program that is writing the store: that fails too, and says so below.
    virtual bool commit() = 0;

    // True when the last commit() failed only because another program was writing the store
    // then (it held the store's lock): the same commit may succeed a moment later.
    virtual bool heldByAnother() const { return false; }

    // What the store's first read could not use, as sentences for the user; empty when it read
    // everything.
    virtual std::string readReport() const { return {}; }

    // Frees what the store keeps in memory of what it read, when every set() has been committed;
    // later calls read the store anew. Never fails.
    virtual void release() {}
};

}  // namespace orvanto::platform
