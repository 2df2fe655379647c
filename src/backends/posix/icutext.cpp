// SPDX-License-Identifier: MIT
#include "posix/icutext.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvanto::posix {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

struct IcuText::Collators {
    std::unique_ptr<icu::Collator> alphabetical;
};

IcuText::IcuText() = default;
IcuText::~IcuText() = default;

std::string IcuText::foldCase(std::string_view text) const {
    // Plain ASCII is by far the common case; it needs no trip through UTF-16.
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string folded(text);
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return folded;
    }
    // Simple (one-to-one) folding, code point by code point: the rule Windows applies to names
    // too, so that both programs see the same names as one.
    icu::UnicodeString folded = unicode(text);
    icu::UnicodeString out;
    for (int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        out.append(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        i += U16_LENGTH(c);
    }
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

const IcuText::Collators& IcuText::collators() const {
    if (!collators_) {
        // The C and POSIX locales collate like strcmp, capitals first: use the common order.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()) == "en_US_POSIX" ||
            std::string_view(locale.getLanguage()).empty()) {
            locale = icu::Locale::getRoot();
        }
        UErrorCode status = U_ZERO_ERROR;
        collators_ = std::make_unique<Collators>();
        collators_->alphabetical.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !collators_->alphabetical) {
            status = U_ZERO_ERROR;
            collators_->alphabetical.reset(
                icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        // Letters, digits and accents; not case, blanks or punctuation.
        collators_->alphabetical->setStrength(icu::Collator::SECONDARY);
        collators_->alphabetical->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
        collators_->alphabetical->setMaxVariable(UCOL_REORDER_CODE_CURRENCY, status);
    }
    return *collators_;
}

int IcuText::compare(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    // Straight from UTF-8: a sort of many rows would otherwise spend most of its time converting.
    return sign(collators().alphabetical->compareUTF8(
        icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status));
}

std::string IcuText::sortKey(std::string_view text) const {
    const icu::UnicodeString source = unicode(text);
    const icu::Collator& collator = *collators().alphabetical;
    // Room for the usual key (primary and secondary weights of each unit, and the levels'
    // separators); a longer one is asked for again at its size.
    std::string key(static_cast<std::size_t>(source.length()) * 3 + 8, '\0');
    auto write = [&] {
        return collator.getSortKey(source, reinterpret_cast<uint8_t*>(key.data()),
                                   static_cast<int32_t>(key.size()));
    };
    int32_t length = write();
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = write();
    }
    key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);  // without its final NUL
    return key;
}

}  // namespace orvanto::posix
