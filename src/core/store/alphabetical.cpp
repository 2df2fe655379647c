// SPDX-License-Identifier: MIT
#include "store/alphabetical.h"

#include <algorithm>

namespace orvanto {

// Orders names by collation with a bytewise tie-break, either pair by pair or, for a whole list,
// through keys made beforehand.
bool sortsBefore(const platform::Text& text, std::string_view a, std::string_view b) {
    const int order = text.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

void sortAlphabetically(std::vector<std::string>& names, const platform::Text& text) {
    struct Keyed {
        std::string key;
        std::string name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) {
        std::string key = text.sortKey(name);
        // The key is made before the name is moved out; `names` holds moved-from strings until the
        // last loop refills it.
        keyed.push_back({std::move(key), std::move(name)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].name);
}

}  // namespace orvanto
