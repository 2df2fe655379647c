// SPDX-License-Identifier: MIT
#include "tray/startrequest.h"

#include "about/aboutwindow.h"
#include "productinfo.h"

namespace orvanto {

// Turns the command line into a StartRequest without printing or exiting: the caller acts on the
// action, text and status it gets back. Every refusal goes through one helper, which puts the
// reason before the usage text.
const char* const kUsage =
    "Usage: orvanto [--menu | --settings | --help | --version]\n"
    "Shows Orvanto's icon in the notification area. When Orvanto runs already, the running copy\n"
    "is asked instead, and a start without an argument opens its settings window.\n"
    "  --menu      open the menu at the mouse pointer, ready for the keyboard\n"
    "  --settings  open the settings window\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n";

namespace {

StartRequest refused(const std::string& why) {
    return {StartRequest::Action::Fail, platform::HandOver::ShowSettings, false,
            "orvanto: " + why + "\n" + kUsage, 2};
}

}  // namespace

StartRequest parseStartArguments(const std::vector<std::string_view>& arguments) {
    using platform::HandOver;
    // The struct's defaults are the answer: run, ask a running copy for its settings, but open
    // nothing in this one.
    if (arguments.empty()) return {};
    // Checked before any argument is read, so "--help --version" fails with status 2 instead of
    // printing help.
    if (arguments.size() > 1)
        return refused("one argument at most, not " + std::to_string(arguments.size()));
    const std::string_view argument = arguments.front();
    if (argument == "--menu") return {StartRequest::Action::Run, HandOver::OpenMenu, true, "", 0};
    if (argument == "--settings") {
        return {StartRequest::Action::Run, HandOver::ShowSettings, true, "", 0};
    }
    if (argument == "--help") {
        // The hand-over value only fills its place here, as it counts for Run alone.
        return {StartRequest::Action::Print, HandOver::ShowSettings, false, kUsage, 0};
    }
    if (argument == "--version") {
        return {StartRequest::Action::Print, HandOver::ShowSettings, false,
                std::string(product::kTitle) + " " + AboutWindow::versionLine() + "\n", 0};
    }
    return refused("unknown argument \"" + std::string(argument) + "\"");
}

}  // namespace orvanto
