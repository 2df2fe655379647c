// SPDX-License-Identifier: MIT
// An environment variable set for one scope and put back as it was found, also when the test
// fails half-way.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace orvanto::test {

class ScopedEnv {
public:
    // Sets `name` to `value`, or unsets it when there is none.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* found = std::getenv(name_.c_str())) saved_ = found;
        set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(saved_); }

    void set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace orvanto::test
