// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "posix/themeicons.h"
#include "support/tempfolder.h"

namespace orvanto::posix {
namespace {

namespace fs = std::filesystem;

void setModified(const fs::path& path, fs::file_time_type when) {
    fs::last_write_time(path, when);
}

TEST(ThemeIcons, SaysNoOnlyWhereNoThemeNorPictureFolderHasTheIcon) {
    test::TempFolder icons;
    test::TempFolder pictures;
    // A theme with an up-to-date cache, made by the desktop's own tool.
    const fs::path cached = icons / "Cached";
    fs::create_directories(cached / "16x16" / "apps");
    test::writeFile(cached / "index.theme",
                    "[Icon Theme]\nName=Cached\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\n");
    test::writeFile(cached / "16x16" / "apps" / "editor.png", "png");
    const std::string make = "gtk-update-icon-cache -q -f -t '" + cached.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << "needs gtk-update-icon-cache";
    // A picture the cache does not know of, in a folder that looks no newer than the cache: the
    // cache answers, as it does for the toolkits.
    const auto cacheTime = fs::last_write_time(cached / "icon-theme.cache");
    test::writeFile(cached / "16x16" / "apps" / "ghost.png", "png");
    setModified(cached / "16x16" / "apps", cacheTime - std::chrono::seconds(5));
    setModified(cached / "16x16", cacheTime - std::chrono::seconds(5));
    setModified(cached, cacheTime - std::chrono::seconds(5));
    // A theme without a cache, and a folder of loose pictures.
    const fs::path loose = icons / "Loose";
    fs::create_directories(loose / "scalable" / "apps");
    test::writeFile(loose / "index.theme",
                    "[Icon Theme]\nName=Loose\nDirectories = 48x48/apps, scalable/apps\n");
    test::writeFile(loose / "scalable" / "apps" / "viewer.svg", "svg");
    test::writeFile(loose / "notlisted.png", "png");
    test::writeFile(pictures / "tool.xpm", "xpm");

    {
        ThemeIcons themes({icons.path().string(), "/nonexistent"}, {pictures.path().string()});
        struct Case {
            const char* name;
            bool may;
        };
        for (const Case c :
             {Case{"editor", true}, Case{"editor-nightly-2", true},  // the dash fall-back
              Case{"viewer", true}, Case{"tool", true}, Case{"nothing", false},
              Case{"ghost", false}, Case{"notlisted", false}, Case{"", false},
              Case{"edit", false}}) {
            EXPECT_EQ(themes.mayHave(c.name), c.may) << c.name;
        }
    }
    // Once a folder of the theme is newer than its cache, the cache is not trusted.
    setModified(cached / "16x16" / "apps", cacheTime + std::chrono::seconds(5));
    ThemeIcons themes({icons.path().string()}, {});
    EXPECT_TRUE(themes.mayHave("ghost"));
    EXPECT_FALSE(themes.mayHave("nothing"));
}

// A cache made before a package added its pictures (dpkg runs the cache's tool once, and may
// unpack after it) is out of date for the toolkits, but still holds every folder as it was when
// it was made: only the folders changed since are looked in.
TEST(ThemeIcons, AnOutOfDateCacheAnswersForTheFoldersUnchangedSinceItWasMade) {
    test::TempFolder icons;
    const fs::path theme = icons / "Stale";
    for (const char* folder : {"16x16/apps", "32x32/apps"}) fs::create_directories(theme / folder);
    test::writeFile(theme / "index.theme",
                    "[Icon Theme]\nName=Stale\nDirectories=16x16/apps,16x16@2/apps,32x32/apps,"
                    "48x48/apps,/scalable/apps\n");  // the last as the toolkits join it
    test::writeFile(theme / "16x16" / "apps" / "editor.png", "png");
    const std::string make = "gtk-update-icon-cache -q -f -t '" + theme.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << "needs gtk-update-icon-cache";
    const auto cacheTime = fs::last_write_time(theme / "icon-theme.cache");
    const auto before = cacheTime - std::chrono::seconds(5);
    const auto after = cacheTime + std::chrono::seconds(5);
    // Since then: a picture in the cache's own folder, which makes the cache out of date; a new
    // folder with a picture; and a picture where no folder's time says that anything changed.
    test::writeFile(theme / "16x16" / "apps" / "fresh.png", "png");
    setModified(theme / "16x16" / "apps", after);
    fs::create_directories(theme / "scalable" / "apps");
    test::writeFile(theme / "scalable" / "apps" / "viewer.svg", "svg");
    setModified(theme / "scalable" / "apps", after);
    setModified(theme / "scalable", after);
    test::writeFile(theme / "32x32" / "apps" / "ghost.png", "png");
    setModified(theme / "32x32" / "apps", before);
    setModified(theme, before);

    ThemeIcons themes({icons.path().string()}, {});
    struct Case {
        const char* name;
        bool may;
    };
    for (const Case c : {Case{"editor", true}, Case{"fresh", true}, Case{"viewer", true},
                         Case{"ghost", false}, Case{"nothing", false}}) {
        EXPECT_EQ(themes.mayHave(c.name), c.may) << c.name;
    }
}

// Qt searches the desktop's theme, its fall-back theme, hicolor and the themes they inherit
// from: a theme outside them answers nothing, and is read no further than its hostility needs.
TEST(ThemeIcons, OnlyTheThemesSearchedAndThoseTheyInheritFromAnswer) {
    test::TempFolder icons;
    const auto theme = [&](const char* name, const char* inherits, const char* picture) {
        fs::create_directories(icons / name / "16x16" / "apps");
        test::writeFile(icons / name / "index.theme", std::string("[Icon Theme]\nName=") + name +
                                                          "\nInherits=" + inherits +
                                                          "\nDirectories=16x16/apps\n");
        test::writeFile(icons / name / "16x16" / "apps" / (std::string(picture) + ".png"), "png");
    };
    theme("Desk", " Middle , ", "desk");
    theme("Middle", "Desk,Root", "middle");  // a loop back to the first
    theme("Root", "", "root");
    theme("Other", "Root", "other");
    theme("hicolor", "", "colour");
    ThemeIcons themes({icons.path().string()}, {});
    struct Case {
        std::vector<std::string> searched;
        const char* name;
        bool may;
    };
    for (const Case& c :
         {Case{{"Desk"}, "desk", true}, Case{{"Desk"}, "middle", true},
          Case{{"Desk"}, "root", true}, Case{{"Desk"}, "other", false},
          Case{{"Desk"}, "colour", false}, Case{{"Desk", "hicolor"}, "colour", true},
          Case{{"Root"}, "middle", false}, Case{{"Missing", "Other"}, "root", true},
          Case{{}, "desk", false}}) {
        EXPECT_EQ(themes.mayHave(c.name, c.searched), c.may)
            << c.name << " searched from " << (c.searched.empty() ? "" : c.searched.front());
    }
    EXPECT_TRUE(themes.mayHave("other")) << "every theme, where none is named";

    // A chain no desktop has, which the toolkit would walk theme by theme: it is never asked.
    std::string many;
    for (int i = 0; i < 100; ++i) many += "Missing" + std::to_string(i) + ",";
    theme("Crafted", many.c_str(), "crafted");
    ThemeIcons crafted({icons.path().string()}, {});
    EXPECT_FALSE(crafted.mayHave("crafted", {"Crafted"}));
    EXPECT_TRUE(crafted.mayHave("crafted")) << "where no chain is followed, it answers";
}

// The user's own hicolor folder holds no index.theme: the system's, of the same name, names the
// folders of both, as the toolkits read them.
TEST(ThemeIcons, AThemeFolderWithoutIndexUsesTheIndexOfItsNamesake) {
    test::TempFolder user;
    test::TempFolder system;
    fs::create_directories(user / "hicolor" / "scalable" / "apps");
    test::writeFile(user / "hicolor" / "scalable" / "apps" / "mine.svg", "svg");
    fs::create_directories(user / "other" / "scalable" / "apps");
    test::writeFile(user / "other" / "scalable" / "apps" / "stray.svg", "svg");
    fs::create_directories(system / "hicolor" / "scalable" / "apps");
    test::writeFile(system / "hicolor" / "index.theme",
                    "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,scalable/apps\n");
    ThemeIcons themes({user.path().string(), system.path().string()}, {});
    EXPECT_TRUE(themes.mayHave("mine"));
    EXPECT_FALSE(themes.mayHave("stray"));  // no theme of its name has an index
    EXPECT_FALSE(themes.mayHave("nothing"));
}

// A crafted cache at the size of a 32-bit offset's reach, claiming 0xFFFFFFFF folders, once made
// the first question check a folder four billion times, and so does the toolkit's own reader
// when it is asked for an icon of that theme, as it does for a FIFO in the cache's place. Such a
// theme is never read here, the toolkit is never asked, and its folder is not one for the toolkit
// to search; a cache older than its theme, which no toolkit reads, leaves the theme to answer
// from its folders.
TEST(ThemeIcons, ACacheOrIndexThatAToolkitWouldHangOnIsNeverAskedAbout) {
    enum class Cache { Crafted, CraftedSmall, Fifo, CraftedButOld, FifoIndex };
    struct Case {
        const char* what;
        Cache cache;
        bool real;  // what the theme says of its one picture
    };
    for (const Case c :
         {Case{"crafted, 4 GiB", Cache::Crafted, false},
          Case{"crafted, 64 KiB", Cache::CraftedSmall, false}, Case{"a FIFO", Cache::Fifo, false},
          Case{"crafted, older than the theme", Cache::CraftedButOld, true},
          Case{"a FIFO for its index.theme", Cache::FifoIndex, false}}) {
        test::TempFolder icons;
        const fs::path theme = icons / "Crafted";
        fs::create_directories(theme / "16x16" / "apps");
        if (c.cache == Cache::FifoIndex) {
            ASSERT_EQ(::mkfifo((theme / "index.theme").c_str(), 0600), 0);
        } else {
            test::writeFile(theme / "index.theme", "[Icon Theme]\nDirectories=16x16/apps\n");
        }
        test::writeFile(theme / "16x16" / "apps" / "real.png", "png");
        const fs::path cache = theme / "icon-theme.cache";
        if (c.cache == Cache::Fifo) {
            ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0);
        } else if (c.cache != Cache::FifoIndex) {
            // Version 1.0, the hash table at 12 with one empty bucket, the folder list at 20.
            const char header[] =
                "\0\1\0\0"
                "\0\0\0\x0c"
                "\0\0\0\x14"
                "\0\0\0\1"
                "\xff\xff\xff\xff"
                "\xff\xff\xff\xff";
            std::ofstream(cache, std::ios::binary).write(header, sizeof header - 1);
            fs::resize_file(cache, c.cache == Cache::CraftedSmall ? std::uintmax_t{1} << 16
                                                                  : std::uintmax_t{4} << 30);
        }
        if (c.cache == Cache::CraftedButOld) {
            setModified(cache, fs::last_write_time(theme) - std::chrono::seconds(5));
        }
        // A folder of sound themes beside it still answers.
        test::TempFolder other;
        fs::create_directories(other / "Plain" / "16x16" / "apps");
        test::writeFile(other / "Plain" / "index.theme", "[Icon Theme]\nDirectories=16x16/apps\n");
        test::writeFile(other / "Plain" / "16x16" / "apps" / "plain.png", "png");
        ThemeIcons themes({icons.path().string(), other.path().string()}, {});
        EXPECT_EQ(themes.mayHave("real"), c.real) << c.what;
        EXPECT_FALSE(themes.mayHave("nothing")) << c.what;
        EXPECT_TRUE(themes.mayHave("plain")) << c.what;
        const auto hostile = themes.hostileFolders();
        EXPECT_EQ(hostile, c.real ? std::vector<std::string>{}
                                  : std::vector<std::string>{icons.path().string()})
            << c.what << ": what the toolkit may not search";
    }
}

// Cache bytes put together by hand: 32-bit big-endian numbers, then NUL-ended names.
std::string cacheBytes(std::initializer_list<std::uint32_t> numbers,
                       std::initializer_list<const char*> names = {}) {
    std::string bytes;
    for (const auto number : numbers) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(number >> shift);
    }
    for (const auto* name : names) bytes.append(name).push_back('\0');
    return bytes;
}

TEST(ThemeIndex, NamesTheFoldersOfItsThemeGroupOnly) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string_view> folders;
    };
    std::string many = "[Icon Theme]\nDirectories=";
    for (int i = 0; i < 5000; ++i) many += "f,";
    const std::vector<Case> cases = {
        {"both keys, blanks around pieces and keys, CRLF lines",
         "[Icon Theme]\r\nDirectories= a , b\r\nScaledDirectories =c@2\r\n",
         {"a", "b", "c@2"}},
        {"other groups and keys are not the theme's",
         "[a/b]\nDirectories=x\n[Icon Theme]\nName=D\n",
         {}},
        {"the theme's group again after others, and lines before any group",
         "Directories=x\n\n[Icon Theme]\nDirectories=a\n[a]\nSize=16\n \n[Icon Theme]\r\n"
         "ScaledDirectories=b\n[b]\nDirectories=y",
         {"a", "b"}},
        {"empty pieces and a key without a name go",
         "[Icon Theme]\nDirectories=,, ,a,\n=b\n",
         {"a"}},
        {"no group, no newline at the end", "Directories=a", {}},
        {"at most 4096 folders, however many are named", many,
         std::vector<std::string_view>(4096, "f")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readThemeIndex(c.text).folders, c.folders);
    }
    const auto index =
        readThemeIndex("[Icon Theme]\nInherits = a ,, b\nDirectories=x\n[x]\nInherits=c\n");
    EXPECT_EQ(index.inherits, (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(index.folders, std::vector<std::string_view>{"x"});
}

TEST(IconCache, CountsOffsetsAndChainsThatTheBytesCannotHoldAreBroken) {
    constexpr std::uint32_t kVersion1 = 0x00010000;
    constexpr std::uint32_t kEnd = 0xFFFFFFFF;
    const std::uint32_t editorBucket = iconCacheHash("editor") % 2;
    // A whole cache: two buckets at 12, "editor" in its bucket at 24, one folder at 36.
    const std::string good = cacheBytes({kVersion1, 12, 36, 2, editorBucket == 0 ? 24u : kEnd,
                                         editorBucket == 1 ? 24u : kEnd, kEnd, 44, 0, 1, 51},
                                        {"editor", "apps"});
    // Where "nothing" is in the same bucket as "editor", its chain reaches the name "editor".
    const bool sharesEditorsBucket = iconCacheHash("nothing") % 2 == editorBucket;
    const IconCache whole(good);
    EXPECT_EQ(whole.folders(), (std::vector<std::string_view>{"apps"}));
    EXPECT_TRUE(whole.namesAny({"nothing", "editor"}));
    EXPECT_FALSE(whole.namesAny({"nothing"}));

    struct Case {
        const char* what;
        std::string bytes;
        bool hasFolders;
        bool mayName;  // "nothing"
    };
    const Case cases[] = {
        {"empty", "", false, true},
        {"cut in its header", good.substr(0, 10), false, true},
        {"cut in its folder list", good.substr(0, 42), false, sharesEditorsBucket},
        {"another version", cacheBytes({0x00020000, 12, 36}) + good.substr(12), false, false},
        {"more folders than its bytes hold", cacheBytes({kVersion1, 12, 16, 1000}), false, true},
        {"more folders than any theme has", cacheBytes({kVersion1, 12, 16, 1, kEnd}), false, false},
        {"a folder's name past its end", cacheBytes({kVersion1, 12, 16, 1, 1, 1000}), false, true},
        {"a folder's name never ended", good.substr(0, good.size() - 1), false, false},
        {"more buckets than its bytes hold", cacheBytes({kVersion1, 12, 20, 1000, kEnd, 0}), true,
         true},
        {"a chain that loops on itself",
         cacheBytes({kVersion1, 12, 36, 2, 24, 24, 24, 44, 0, 1, 51}, {"editor", "apps"}), true,
         true},
        {"a chain past its end", cacheBytes({kVersion1, 12, 24, 2, 5000, 5000, 1, 32}, {"apps"}),
         true, true},
    };
    for (const auto& c : cases) {
        const IconCache cache(c.bytes);
        EXPECT_EQ(cache.folders().has_value(), c.hasFolders) << c.what;
        EXPECT_EQ(cache.namesAny({"nothing"}), c.mayName) << c.what;
    }
}

}  // namespace
}  // namespace orvanto::posix
