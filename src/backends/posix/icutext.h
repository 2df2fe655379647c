// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/text.h"

namespace orvanto::posix {

// Unicode text rules from ICU.
class IcuText final : public platform::Text {
public:
    IcuText();
    ~IcuText() override;

    std::string foldCase(std::string_view text) const override;
    int compare(std::string_view a, std::string_view b) const override;
    std::string sortKey(std::string_view text) const override;

private:
    struct Collators;
    const Collators& collators() const;
    // The user's locale's collation, made on first use.
    mutable std::unique_ptr<Collators> collators_;
};

}  // namespace orvanto::posix
