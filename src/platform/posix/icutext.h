// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text.h"

namespace orvanto::posix {

// Unicode text rules from ICU.
class IcuText final : public platform::Text {
public:
    std::string foldCase(std::string_view text) const override;
};

}  // namespace orvanto::posix
