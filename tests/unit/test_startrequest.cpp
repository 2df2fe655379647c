// SPDX-License-Identifier: MIT
// The program's arguments, the same on both systems: what a start does with each, what it asks
// of a copy that runs already, and how it ends when it only prints.
#include <gtest/gtest.h>

#include "about/aboutwindow.h"
#include "productinfo.h"
#include "tray/startrequest.h"

namespace orvanto {
namespace {

using Action = StartRequest::Action;
using platform::HandOver;

TEST(StartRequest, EachArgumentListMeansOneStart) {
    const std::string version =
        std::string(product::kTitle) + " " + AboutWindow::versionLine() + "\n";
    // Views in arguments point at string literals, which outlive the table. A row that is not Run
    // still has to fill handOver, and ShowSettings there is only a filler.
    const struct {
        std::vector<std::string_view> arguments;
        Action action;
        HandOver handOver;
        // True just for "--menu" and "--settings" alone; an empty list also runs with
        // ShowSettings, so this flag is what tells it from "--settings".
        bool askedFor;
        int status;
        std::string text;  // printed whole; for a failure, where it starts
    } cases[] = {
        {{}, Action::Run, HandOver::ShowSettings, false, 0, ""},
        {{"--menu"}, Action::Run, HandOver::OpenMenu, true, 0, ""},
        {{"--settings"}, Action::Run, HandOver::ShowSettings, true, 0, ""},
        {{"--help"}, Action::Print, HandOver::ShowSettings, false, 0, kUsage},
        {{"--version"}, Action::Print, HandOver::ShowSettings, false, 0, version},
        {{"--frobnicate"},
         Action::Fail,
         HandOver::ShowSettings,
         false,
         2,
         "orvanto: unknown argument \"--frobnicate\"\n"},
        {{"-menu"},
         Action::Fail,
         HandOver::ShowSettings,
         false,
         2,
         "orvanto: unknown argument \"-menu\"\n"},
        {{""}, Action::Fail, HandOver::ShowSettings, false, 2, "orvanto: unknown argument \"\"\n"},
        {{"--menu", "--settings"},
         Action::Fail,
         HandOver::ShowSettings,
         false,
         2,
         "orvanto: one argument at most, not 2\n"},
        {{"--menu", "--menu"},
         Action::Fail,
         HandOver::ShowSettings,
         false,
         2,
         "orvanto: one argument at most, not 2\n"},
    };
    for (const auto& c : cases) {
        std::string name;
        // The brackets keep an empty argument visible: {""} is traced as "[]", while an empty list
        // leaves the name empty and is traced as "no argument".
        for (const auto argument : c.arguments) name += "[" + std::string(argument) + "]";
        SCOPED_TRACE(name.empty() ? "no argument" : name);
        const StartRequest request = parseStartArguments(c.arguments);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.status, c.status);
        if (c.action == Action::Run) {
            EXPECT_EQ(request.handOver, c.handOver);
        }
        // Compared for every action, so a request that prints or fails must leave it false.
        EXPECT_EQ(request.askedFor, c.askedFor);
        if (c.action == Action::Fail) {
            // The row holds just the reason, ending in its own newline, so the usage must follow
            // at once with nothing between or after.
            EXPECT_EQ(request.text, c.text + kUsage) << "why, then the usage";
        } else {
            EXPECT_EQ(request.text, c.text);
        }
    }
}

TEST(StartRequest, TheUsageNamesEveryArgumentAndTheVersionIsAboutsLine) {
    for (const char* argument : {"--menu", "--settings", "--help", "--version"}) {
        EXPECT_NE(std::string(kUsage).find(argument), std::string::npos) << argument;
    }
    // The first test builds its expected "--version" text from versionLine() itself, so a wrong
    // version line would pass there; this pins it to the product's version.
    EXPECT_EQ(AboutWindow::versionLine(), std::string("Version ") + product::kVersion);
    const auto about = AboutWindow::layout();
    // The label in the window must match the line that "--version" prints, so the two cannot drift
    // apart.
    EXPECT_EQ(about.controls.at(AboutWindow::versionLabel).text, AboutWindow::versionLine());
}

}  // namespace
}  // namespace orvanto
