// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/posix/themeicons.h"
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

}  // namespace
}  // namespace orvanto::posix
