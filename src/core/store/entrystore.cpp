// SPDX-License-Identifier: MIT
#include "store/entrystore.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "store/alphabetical.h"

namespace orvanto {

namespace {

// Splits at every ","; pieces are not trimmed and empty ones stay. Empty text gives no pieces.
std::vector<std::string> splitList(std::string_view list) {
    // "a,,b," gives "a", "", "b" and "": callers have to skip the empty pieces themselves.
    std::vector<std::string> pieces;
    if (list.empty()) {
        return pieces;
    }
    std::string_view::size_type start = 0;
    for (;;) {
        auto comma = list.find(',', start);
        if (comma == std::string_view::npos) {
            // The rest after the last comma is a piece too, even when nothing follows that comma.
            pieces.emplace_back(list.substr(start));
            return pieces;
        }
        pieces.emplace_back(list.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string lines(std::size_t count) {
    return count == 1 ? "1 line" : std::to_string(count) + " lines";
}

std::string describe(const platform::StoreProblem& problem) {
    using Kind = platform::StoreProblem::Kind;
    // How the messages about a file end: a plain full stop when no name to keep it under is given,
    // else what the next save does with the old file.
    const std::string keptAs = problem.keptAs.empty()
                                   ? std::string(".")
                                   : "; the next save keeps that file whole as " + problem.keptAs +
                                         " beside it, then writes a new one.";
    switch (problem.kind) {
        case Kind::NotAFile:
            return "Orvanto cannot read " + problem.where +
                   ": it is not a regular file. Orvanto starts without entries and does not save "
                   "over it.";
        case Kind::TooLarge:
            // The limit is in bytes and the division drops any remainder: 1572864 would be shown
            // as 1 MiB.
            return "Orvanto cannot read " + problem.where + ": it is larger than " +
                   std::to_string(problem.limit / (1024 * 1024)) +
                   " MiB, too large for settings. Orvanto starts without its entries. The file "
                   "still holds them" +
                   keptAs;
        case Kind::CannotRead:
            return "Orvanto cannot read " + problem.where + " (" + problem.detail +
                   "). Orvanto starts without its entries. The file still holds them" + keptAs;
        case Kind::UnreadableLines: {
            const bool one = problem.count == 1;
            const std::string them = one ? "it" : "them";
            return "Orvanto could not read " + lines(problem.count) + " of " + problem.where +
                   " (" + (one ? "" : "the first, ") + "line " + std::to_string(problem.line) +
                   ": " + problem.detail + ") and left " + them + " out. The file still holds " +
                   them + " as written" + keptAs;
        }
        case Kind::NotText: {
            const bool one = problem.names.size() == 1;
            std::string names;
            for (const auto& name : problem.names) names += (names.empty() ? "" : ", ") + name;
            const std::string them = one ? "it" : "them";
            return "Orvanto could not read " + names +
                   (one ? ", a value that is" : ", values that are") + " not text, under " +
                   problem.where + ", and left " + them + " out. The registry still holds " + them +
                   ", and Orvanto does not write over " + them + ".";
        }
    }
    // Reached only by a kind that none of the cases names; the report then gets an empty
    // paragraph.
    return {};
}

}  // namespace

// Walks the text one character at a time: the lead byte gives the length and the range of the
// second byte, then the bytes that follow are checked. Empty text passes.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // C0 and C1 are left out because they could only begin overlong forms of ASCII
            // characters.
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // A second byte below 90 would encode a character under U+10000, which has a shorter
            // form.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
        } else {
            return false;
        }
        // Checked before the following bytes are read, so a character cut off at the end, such as
        // E2 82, fails without reading past the text.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            // Only the second byte has the narrowed range. ED A0 80, a surrogate, fails here at k
            // = 1 because A0 is above 9F.
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

std::size_t readEntries(
    const platform::SettingsStore& store, EntryTable& table,
    const std::function<void(const std::string& name, std::size_t position)>& accepted) {
    // Emptied first, so entries from an earlier read neither remain nor count as duplicates below.
    table.clear();
    std::size_t position = 0;
    std::size_t unreadable = 0;
    for (auto& piece : splitList(store.get(kApplication, kSection, kListKey))) {
        // Counted rather than added; saveEntries carries such a name over from the stored list.
        if (!isUtf8(piece)) {
            ++unreadable;
            continue;
        }
        // Of repeated names the first wins. The list's own key is no entry: its value is the list,
        // not a path.
        if (piece.empty() || table.contains(piece) || table.sameName(piece, kListKey)) {
            continue;
        }
        table.add(piece, store.get(kApplication, kSection, piece));
        // Positions count accepted names only: from "a,,b", a gets 0 and b gets 1.
        accepted(piece, position++);
    }
    return unreadable;
}

bool EntryChanges::pathSet(std::string_view name) const {
    // One map holds both kinds of change under the folded name: true for removed, false for path
    // set. A name in it is therefore one or the other, and a name without a change is neither.
    const auto change = removed_.find(text_.foldCase(name));
    return change != removed_.end() && !change->second;
}

bool EntryChanges::removed(std::string_view name) const {
    const auto change = removed_.find(text_.foldCase(name));
    return change != removed_.end() && change->second;
}

platform::SettingsStore::SaveResult saveEntries(platform::SettingsStore& store,
                                                const EntryTable& table,
                                                const EntryChanges& changes,
                                                const platform::Text& text) {
    // The merge runs inside the save, against what the store holds at that moment, not against
    // what was read when the table was filled.
    auto result = store.save([&](platform::SettingsStore::Edit& edit) {
        const auto shown = table.names();
        std::vector<std::string> names(shown.begin(), shown.end());
        // What the list holds now that the table lacks: another writer's names, and names no
        // window can show. Those deleted here go.
        std::unordered_set<std::string> others;
        // With X and Y in the table and "X,Z,Z" stored, Z is kept once and the new list names X, Y
        // and Z. A missing list counts as empty.
        const auto now = edit.get(kApplication, kSection, kListKey);
        for (auto& piece : splitList(now.value_or(std::string()))) {
            // Bytes that are not UTF-8 fold to U+FFFD: such a name is only ever itself.
            const bool utf8 = isUtf8(piece);
            // The insert comes last, so only names that pass the other tests are remembered, and a
            // repeat is dropped there. The FF prefix occurs in no UTF-8 text, which keeps a raw
            // name from matching a folded key.
            if (piece.empty() ||
                (utf8 && (table.sameName(piece, kListKey) || table.contains(piece) ||
                          changes.removed(piece))) ||
                !others.insert(utf8 ? table.keyOf(piece) : "\xFF" + piece).second) {
                continue;
            }
            names.push_back(std::move(piece));
        }
        // Sorted after the merge, so the carried-over names take their places among the table's
        // own.
        sortAlphabetically(names, text);
        std::string list;
        for (const auto& name : names) {
            // A path is written only if it was set here or the store has none for that name.
            // Otherwise the stored path stands, since another program may have changed it.
            // Carried-over names are listed, but their values are not touched.
            if (table.contains(name) &&
                (changes.pathSet(name) || !edit.holds(kApplication, kSection, name))) {
                edit.set(kApplication, kSection, name, table.pathOf(name));
            }
            list += name;
            list += ',';
        }
        // Drops the comma after the last name; with no names there is none, and pop_back on an
        // empty string is undefined.
        if (!list.empty()) list.pop_back();
        // A list that is not text is left as it is while there is nothing to list.
        if (list != now.value_or(std::string())) edit.set(kApplication, kSection, kListKey, list);
    });
    // Only a real failure is logged. A store held by another writer is left to the caller, which
    // can try again.
    if (result.status == platform::SettingsStore::SaveResult::Status::Failed) {
        std::fprintf(stderr, "Orvanto: cannot save the settings (%s).\n", result.reason.c_str());
    }
    return result;
}

std::string readReport(const std::vector<platform::StoreProblem>& problems,
                       std::size_t unreadableNames) {
    std::string report;
    for (const auto& problem : problems) {
        // A blank line separates the paragraphs, and none comes before the first.
        report += (report.empty() ? "" : "\n\n") + describe(problem);
    }
    // These names come as a bare count, apart from the store's problems, so they get a paragraph
    // of their own at the end. With no problems and a count of zero the report stays empty.
    if (unreadableNames > 0) {
        const bool one = unreadableNames == 1;
        report += std::string(report.empty() ? "" : "\n\n") + "Orvanto left out " +
                  (one ? "1 entry whose name is"
                       : std::to_string(unreadableNames) + " entries whose names are") +
                  " not text it can show. The settings keep " + (one ? "it" : "them") +
                  " as they are.";
    }
    return report;
}

}  // namespace orvanto
