// SPDX-License-Identifier: MIT
// Installed applications' desktop entries: what their Exec lines start, their names in the
// user's language, and an entry made from one by choosing it.
#include <gtest/gtest.h>

#include "platform/posix/applicationicons.h"
#include "platform/posix/commandline.h"
#include "platform/posix/desktopentry.h"
#include "platform/posix/posixstarter.h"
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
        "Icon=accessories-text-editor\n"
        "Exec=editor --path \"C:\\\\\\\\x\" %U\n"
        "Exec=not the first\n"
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
    // Read one folder or file at a time, as between the events of a running program: the
    // first folder's entry still wins over one read later.
    ApplicationIcons icons({user.path().string(), system.path().string()});
    std::size_t steps = 0;
    while (!icons.readSome(1)) ASSERT_LT(++steps, 20u) << "the reading never ends";

    struct Case {
        const char* commandLine;
        const char* icon;
    };
    for (const Case c :
         {Case{"/usr/bin/editor", "my-editor"}, Case{"editor file.txt", "my-editor"},
          Case{"'/opt/My Apps/viewer' -x", "/opt/viewer.png"}, Case{"env A=1 editor", "my-editor"},
          Case{"quiet", "quiet"}, Case{"/usr/bin/xterm -T 'My Term'", "xterm"}, Case{"", ""},
          Case{"'unclosed", ""}}) {
        EXPECT_EQ(icons.iconFor(c.commandLine), c.icon) << c.commandLine;
    }
}

}  // namespace
}  // namespace orvanto::posix
