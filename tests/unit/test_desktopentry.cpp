// SPDX-License-Identifier: MIT
// Installed applications' desktop entries: what their Exec lines start, their names in the
// user's language, and an entry made from one by choosing it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "posix/applicationicons.h"
#include "posix/commandline.h"
#include "posix/desktopentry.h"
#include "posix/posixstarter.h"
#include "support/tempfolder.h"

namespace orvanto::posix {
namespace {

using Words = std::vector<std::string>;

TEST(ExecArguments, FieldCodesGoAndQuotingIsRead) {
    struct Case {
        const char* exec;
        std::optional<Words> arguments;
    };
    const Case cases[] = {
        {"gedit %U", Words{"gedit"}},
        {"\"/opt/Some App/bin/app\" %F", Words{"/opt/Some App/bin/app"}},
        {"vlc --started-from-file %u", Words{"vlc", "--started-from-file"}},
        {"app --file=%f --icon %i --name %c --desktop %k",
         Words{"app", "--file=", "--icon", "--name", "--desktop"}},
        {"app %d %D %n %N %v %m", Words{"app"}},
        {"printf 100%%", Words{"printf", "100%"}},
        {"env FOO=1 BAR=\"two words\" prog %F", Words{"env", "FOO=1", "BAR=two words", "prog"}},
        {"sh -c \"echo \\\"hi\\\" \\$HOME \\`x\\` \\\\\"",
         Words{"sh", "-c", "echo \"hi\" $HOME `x` \\"}},
        {"app \"\" %f", Words{"app", ""}},
        {"app \"%f\"", Words{"app", "%f"}},
        {"  spaced   out  ", Words{"spaced", "out"}},
        {"app \"unclosed", std::nullopt},
        {"%f", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(execArguments(c.exec), c.arguments) << c.exec;
    }
}

TEST(DesktopEntry, ReadsItsOwnGroupAndTheNameInTheUsersLanguage) {
    const std::string text =
        "\xEF\xBB\xBF# an installed editor\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Text Editor\n"
        "Name[de]=Texteditor\n"
        "Name[de_AT]=Texteditor (AT)\n"
        "Name[sr@latin]=Uredjivac\n"
        "Name[fr]=\n"  // a translation not made yet: the untranslated Name shows
        "Icon=accessories-text-editor\n"
        // The last of a repeated key counts, as on the desktops, which read entries with GLib:
        // the program is the one their menus start from this file.
        "Exec=not the last\n"
        "Exec=editor --path \"C:\\\\\\\\x\" %U\n"
        "\n"
        "[Desktop Action new-window]\n"
        "Name=New Window\n"
        "Exec=editor --new-window\n";
    struct Case {
        const char* locale;
        const char* name;
    };
    for (const Case c : {Case{"", "Text Editor"}, Case{"C", "Text Editor"},
                         Case{"de_DE.UTF-8", "Texteditor"}, Case{"de_AT.UTF-8", "Texteditor (AT)"},
                         Case{"sr_RS@latin", "Uredjivac"}, Case{"fr_FR", "Text Editor"}}) {
        const auto entry = readDesktopEntry(text, c.locale);
        ASSERT_TRUE(entry) << c.locale;
        EXPECT_EQ(entry->name, c.name) << c.locale;
        EXPECT_EQ(entry->command, (Words{"editor", "--path", "C:\\x"}))
            << "the value's escapes first, then the Exec quoting";
        EXPECT_EQ(entry->icon, "accessories-text-editor");
    }
    EXPECT_FALSE(readDesktopEntry("[Desktop Entry]\nName=No command\n", ""));
    EXPECT_FALSE(readDesktopEntry("[Desktop Action x]\nExec=app\n", "")) << "not its own group";
    // What the desktops refuse names no program here either.
    for (const char* refused :
         {"[Desktop Entry]\nExec=app\nnot a key\n", "Exec=app\n[Desktop Entry]\nExec=app\n",
          "[Desktop Entry]\nEncoding=Legacy-Mixed\nExec=app\n",
          "[Desktop Entry]\nExec=/opt/caf\xE9/app\n"}) {
        EXPECT_FALSE(readDesktopEntry(refused, "")) << refused;
    }
}

TEST(DesktopEntry, OnlyTranslationsGLibTakesAsTheyStandAreLeftOutBeforeItReads) {
    struct Line {
        const char* text;
        bool kept;
    };
    const Line lines[] = {
        {"Comment[de]=before any group: GLib refuses the file for it\n", true},
        {"[Desktop Entry]\n", true},
        {"Name=Editor\n", true},
        {"Name[de]=Bearbeiter\n", true},
        {"Comment[de]=Texte bearbeiten\n", false},
        {"  Keywords[sr@latin] =tekst;\n", false},
        {"GenericName[pt_BR.UTF-8]\t= Editor de texto\r\n", false},
        {"X-Vendor-Key[en-GB]=kept out too\n", false},
        {"Comment[]=no locale\n", true},
        {"Comment [de]=a blank inside the key\n", true},
        {"Comment[de]\v=a vertical tab, which GLib takes for part of the key\n", true},
        {"Comment[de]x=text after the locale\n", true},
        {"Comment[d\xC3\xA9]=a locale beyond ASCII\n", true},
        {"# Comment[de]=a comment\n", true},
        {"Exec=editor %U\n", true},
        {"[Desktop Action new]\n", true},
        {"Name[fr]=Nouveau", true},
    };
    std::string text;
    std::string kept;
    for (const auto& line : lines) {
        text += line.text;
        if (line.kept) kept += line.text;
    }
    EXPECT_EQ(withoutTranslations(text, true), kept);
    const std::string named = "[Desktop Entry]\nName=Editor\nName[de]=Bearbeiter\nExec=editor\n";
    EXPECT_EQ(withoutTranslations(named, false), "[Desktop Entry]\nName=Editor\nExec=editor\n");
    const std::string withNul = std::string("[Desktop Entry]\nComment[de]=a\0b\nExec=x\n", 37);
    EXPECT_EQ(withoutTranslations(withNul, false), withNul) << "left to GLib whole";

    // The entry read is the one GLib reads from the whole text, translations and refusals alike.
    const std::string translated =
        "[Desktop Entry]\nName=Editor\nName[de]=Bearbeiter\nComment[de]=Texte\n"
        "Icon[de]=editor-de\nIcon=editor\nExec[de]=not this\nExec=editor %U\n";
    for (const char* locale : {"", "de_DE.UTF-8"}) {
        const auto entry = readDesktopEntry(translated, locale);
        ASSERT_TRUE(entry) << locale;
        EXPECT_EQ(entry->name, *locale != '\0' ? "Bearbeiter" : "Editor");
        EXPECT_EQ(entry->icon, "editor");
        EXPECT_EQ(entry->command, Words{"editor"});
    }
    EXPECT_FALSE(readDesktopEntry("Comment[de]=x\n[Desktop Entry]\nExec=editor\n", ""));
    EXPECT_FALSE(readDesktopEntry("[Desktop Entry]\nComment [de]=x\nExec=editor\n", ""));
}

TEST(DesktopEntry, ChosenAsAProgramItStartsWhatItsExecLineSays) {
    test::TempFolder folder;
    test::writeFile(folder / "app.desktop",
                    "[Desktop Entry]\nName=My App\nExec=\"/opt/My App/run\" --new %F\n");
    test::writeFile(folder / "broken.desktop", "[Desktop Entry]\nName=Nothing to run\n");
    const PosixStarter starter;

    const auto app = starter.programFor((folder / "app.desktop").string());
    EXPECT_EQ(app.name, "My App");
    EXPECT_EQ(splitCommandLine(app.commandLine), (Words{"/opt/My App/run", "--new"}))
        << app.commandLine;

    const auto plain = starter.programFor("/opt/My Tool/tool");
    EXPECT_EQ(plain.name, "");
    EXPECT_EQ(splitCommandLine(plain.commandLine), Words{"/opt/My Tool/tool"});

    EXPECT_THROW(starter.programFor((folder / "broken.desktop").string()), platform::StartError);
    EXPECT_THROW(starter.programFor((folder / "missing.desktop").string()), platform::StartError);
}

// A desktop entry is read whole or refused, and never waited on: a FIFO in its place blocked a
// reader that opened it as a stream, and a cut at 64 KiB ended an Exec line half-way, turning
// "rm -rf .../victim/keep-only-this-subfolder" into "rm -rf .../victim".
TEST(DesktopEntry, AChosenEntryIsReadWholeOrRefusedWithTheReason) {
    test::TempFolder folder;
    const std::string keep = "/tmp/victim/keep-only-this-subfolder";
    // The Exec line crosses the size given: "/tmp/victim" ends just past it.
    auto crossing = [&](std::size_t at) {
        const std::string head = "[Desktop Entry]\nName=Cleaner\n#";
        const std::string exec = "\nExec=/bin/rm -rf /tmp/victim";
        std::string text = head + std::string(at - head.size() - exec.size(), 'x') + exec;
        return text + keep.substr(std::string_view("/tmp/victim").size()) + "\n";
    };
    test::writeFile(folder / "past-64k.desktop", crossing(64 * 1024));
    test::writeFile(folder / "too-large.desktop", crossing(kLargestDesktopEntry));
    test::writeFile(folder / "not-an-entry.desktop", "Exec=app\n");
    ASSERT_EQ(::mkfifo((folder / "fifo.desktop").c_str(), 0600), 0);
    const PosixStarter starter;

    const auto whole = starter.programFor((folder / "past-64k.desktop").string());
    EXPECT_EQ(splitCommandLine(whole.commandLine), (Words{"/bin/rm", "-rf", keep}));

    struct Case {
        const char* file;
        const char* why;
    };
    for (const Case c : {Case{"too-large.desktop", "is larger than 1 MiB"},
                         Case{"fifo.desktop", "is not a regular file"},
                         Case{"not-an-entry.desktop", "is not in the desktop entry format"},
                         Case{"missing.desktop", "does not exist"}}) {
        const auto path = (folder / c.file).string();
        // Read aside, so that a reader that waits on the FIFO fails here rather than hangs.
        auto reading = std::async(std::launch::async, [&] {
            try {
                starter.programFor(path);
            } catch (const platform::StartError& error) {
                return std::string(error.what());
            }
            return std::string("no error");
        });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go
            ADD_FAILURE() << c.file << " was waited on";
        }
        const auto why = reading.get();
        EXPECT_NE(why.find(c.why), std::string::npos) << c.file << ": " << why;
        EXPECT_NE(why.find(path), std::string::npos) << "the box names the file: " << why;
    }
}

TEST(ApplicationIcons, AnEntryShowsTheIconOfTheApplicationThatStartsItsProgram) {
    test::TempFolder user;
    test::TempFolder system;
    std::filesystem::create_directories(system / "vendor");
    auto entry = [](const std::filesystem::path& at, const std::string& exec,
                    const std::string& icon) {
        test::writeFile(at, "[Desktop Entry]\nName=x\nExec=" + exec + "\nIcon=" + icon + "\n");
    };
    entry(user / "editor.desktop", "editor %U", "my-editor");
    entry(system / "editor.desktop", "/usr/bin/editor --new", "system-editor");
    entry(system / "vendor" / "viewer.desktop", "env GDK_BACKEND=x11 viewer %f", "/opt/viewer.png");
    entry(system / "noicon.desktop", "quiet", "");
    test::writeFile(system / "notes.txt", "Exec=notes");
    // Neither waited on nor read in part: a FIFO, and an entry past the size of any.
    ASSERT_EQ(::mkfifo((system / "fifo.desktop").c_str(), 0600), 0);
    entry(system / "huge.desktop", "huge", "huge-icon" + std::string(kLargestDesktopEntry, 'x'));
    // More names than a step lists from one folder: the first folder's entries still win.
    for (int i = 0; i < 600; ++i) test::writeFile(user / ("file" + std::to_string(i)), "");
    // Read one folder or file at a time, as between the events of a running program: the
    // first folder's entry still wins over one read later. Read for the programs asked about
    // only, the answers are the same.
    const std::vector<std::string> folders{user.path().string(), system.path().string()};
    for (const auto& programs : {std::optional<std::vector<std::string>>(),
                                 std::optional<std::vector<std::string>>(
                                     {"editor", "viewer", "quiet", "huge", "xterm"})}) {
        SCOPED_TRACE(programs ? "read for the programs asked about" : "read whole");
        ApplicationIcons icons(folders, programs);
        std::size_t steps = 0;
        while (!icons.readSome(1)) ASSERT_LT(++steps, 30u) << "the reading never ends";

        struct Case {
            const char* commandLine;
            const char* icon;
        };
        for (const Case c :
             {Case{"/usr/bin/editor", "my-editor"}, Case{"editor file.txt", "my-editor"},
              Case{"'/opt/My Apps/viewer' -x", "/opt/viewer.png"},
              Case{"env A=1 editor", "my-editor"}, Case{"quiet", "quiet"}, Case{"huge", "huge"},
              Case{"/usr/bin/xterm -T 'My Term'", "xterm"}, Case{"", ""}, Case{"'unclosed", ""}}) {
            EXPECT_EQ(icons.iconFor(c.commandLine), c.icon) << c.commandLine;
        }
        EXPECT_EQ(icons.covers("other"), !programs);
    }
}

// The look at the Exec lines that spares GLib's reading of the entries that start none of the
// menu's programs: it may pass a text that starts none, never miss one that does.
TEST(DesktopEntryLook, FindsEveryProgramAnExecLineStarts) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> programs;
        bool may;
    };
    const std::vector<Case> cases = {
        {"a path, after blanks and before arguments",
         "[Desktop Entry]\n \tExec = /usr/bin/ed %U",
         {"vi", "ed"},
         true},
        {"after env, in a quoted path, quotes and codes inside the word",
         "X=1\nExec=env A=1 \"/opt/A b/to\"ol%f -x",
         {"tool"},
         true},
        {"in a translated Exec, or in an action's: taken, never missed",
         "[Desktop Action new]\nExec[de]=tool --new\n",
         {"tool"},
         true},
        {"only outside the Exec lines",
         "Name=tool\nTryExec=tool\nx Exec=tool\nExec=other",
         {"tool"},
         false},
        {"no Exec line, and an empty name", "[Desktop Entry]\nName=tool", {"", "tool"}, false},
        {"a name an escape could write otherwise", "Exec=my\\sapp", {"my app"}, true},
        {"at the end of the text", "Exec=tool", {"tool"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mayStartAny(c.text, c.programs), c.may) << c.what;
    }
}

}  // namespace
}  // namespace orvanto::posix
