// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text.h"

namespace orvanto::win32 {

// Unicode text rules from the Windows NLS functions.
class WinText final : public platform::Text {
public:
    std::string foldCase(std::string_view text) const override;
    int compare(std::string_view a, std::string_view b) const override;
    std::string sortKey(std::string_view text) const override;
};

}  // namespace orvanto::win32
