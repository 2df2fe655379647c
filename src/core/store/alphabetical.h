// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace orvanto {

// The order people call alphabetical, the platform's collation deciding; names that collate
// alike go by code point, so the order never depends on the order they came in. The settings
// window shows the entries in it and the store lists them in it.
bool sortsBefore(const platform::Text& text, std::string_view a, std::string_view b);

// Sorts `names` in that order. Each name's sort key is made once and the keys are compared byte
// by byte: a sort that collated the names themselves would collate each of them about log2(n)
// times.
void sortAlphabetically(std::vector<std::string>& names, const platform::Text& text);

}  // namespace orvanto
