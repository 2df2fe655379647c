// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanto::posix {

// What a desktop entry file (an installed application's ".desktop" file) says of the program it
// starts.
struct DesktopEntry {
    std::vector<std::string> command;  // the Exec line's arguments, field codes removed
    std::string name;                  // Name, in the user's language where the file has it
    std::string icon;                  // Icon: a theme's icon name, or an absolute path
};

// The arguments of an Exec value as the desktop entry format quotes them: blanks separate
// arguments; in "..." a backslash escapes " ` $ and \. The field codes that a launcher fills
// (%f %F %u %U %i %c %k, and the deprecated %d %D %n %N %v %m) are removed, an argument that
// held only one with it; "%%" is "%". Nothing for an unclosed quote or an empty command.
std::optional<std::vector<std::string>> execArguments(std::string_view exec);

// Reads the "Desktop Entry" group of a desktop entry file's text with GLib's key file reader, as
// the desktops read it: a file GLib refuses (a line that is neither a group, a key nor a comment,
// a key before the first group, an encoding other than UTF-8) names no program, and the last of
// a repeated key counts. A byte order mark at the start is passed over. `locale` is the user's
// messages locale (lang_COUNTRY.ENCODING@MODIFIER, as LC_MESSAGES is written), which picks the
// localized Name; an empty translation gives the untranslated Name. Nothing when the group has
// no usable Exec line.
std::optional<DesktopEntry> readDesktopEntry(std::string_view text, std::string_view locale);

// `text` without the translations ("Comment[de]=...") that readDesktopEntry asks nothing of: all
// of them, or all but Name's where `keepNames`. GLib reads the same values from what is left, and
// refuses it exactly where it refuses `text`: the lines dropped are ones it takes as they stand,
// and every line before the first group stays. A text holding a NUL byte is left whole.
std::string withoutTranslations(std::string_view text, bool keepNames);

// Whether `text` may be a desktop entry whose Exec line starts one of `programs` (file names), so
// that only such texts need reading: false only where no line that starts with "Exec", blanks
// before it, holds any of them once its quotes and field codes are left out. A name that an
// escape could write otherwise (one with a blank, \ " ' ` $ or %) is taken as held by every
// text.
bool mayStartAny(std::string_view text, const std::vector<std::string>& programs);

// The largest desktop entry file read. Real ones stay far below it (12 KiB for one with all its
// translations); a larger file is refused whole, never cut, since a cut can end an Exec line
// half-way.
inline constexpr std::size_t kLargestDesktopEntry = 1 << 20;

// A desktop entry file read as readDesktopEntry reads its text, or why it was not.
struct DesktopEntryFile {
    std::optional<DesktopEntry> entry;  // nothing when the file is unread or names no program
    std::string problem;                // when there is no entry: why, as "is not a regular file"
};

// Reads the desktop entry at `path` through the regular-file reader: a FIFO, a device or a
// folder in its place is refused without waiting, and so is a file past kLargestDesktopEntry.
DesktopEntryFile readDesktopEntryFile(const char* path, std::string_view locale);

// The user's messages locale from the environment: LC_ALL, LC_MESSAGES, then LANG.
std::string messagesLocale();

}  // namespace orvanto::posix
