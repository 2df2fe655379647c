// SPDX-License-Identifier: MIT
#include "about/aboutwindow.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "productinfo.h"
#include "ui/formfont.h"

namespace orvanto {

namespace {

using platform::Align;
using platform::ControlKind;
using platform::Font;

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kDarkRed = 0xC00000;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// The light face the dark red, blue and black texts are read on, whatever the theme: Windows'
// own button face.
constexpr std::uint32_t kFace = 0xF0F0F0;

constexpr const char* kDescription =
    "This application is useful for those people, who have to open some programs frequently , "
    "over and over again. But they find it very time consuming to go through the Start Menu "
    "every time. With this application, they can just open the Programs with a click of a "
    "Mouse, any number of times.";
constexpr const char* kDisclaimer =
    "Orvanto is provided as it is, without warranty of any kind. Use it at your own risk.";

}  // namespace

std::string AboutWindow::versionLine() {
    return std::string("Version ") + product::kVersion;
}

platform::WindowSpec AboutWindow::layout() {
    platform::WindowSpec layout;
    layout.caption = "About Orvanto";
    layout.font = kFormFont;
    layout.clientWidth = 5955;
    layout.clientHeight = 3810;
    layout.controlBox = false;
    layout.centred = true;
    layout.showInTaskbar = false;
    layout.defaultButton = okButton;
    layout.cancelButton = okButton;
    layout.face = kFace;
    layout.faceText = kBlack;
    layout.controls.resize(kControlCount);
    auto control = [&](Control id, const char* name, ControlKind kind, platform::Rect rect,
                       std::string text, Font font, std::optional<std::uint32_t> colour,
                       Align align = Align::Left) {
        // The labels and the line come after the two buttons in the tab order.
        auto& c = platform::declare(layout, id, name, kind, rect, std::move(text), std::move(font),
                                    2 + id);
        c.colour = colour;
        c.align = align;
        return &c;
    };
    const Font bold825{"MS Sans Serif", 8.25, true};
    control(titleLabel, "lblTitle", ControlKind::Label, {330, 240, 5085, 480},
            std::string(product::kTitle) + "  - By " + product::kMaker, {"Comic Sans MS", 12, true},
            kDarkRed, Align::Centre);
    control(versionLabel, "lblVersion", ControlKind::Label, {4440, 720, 1005, 225}, versionLine(),
            bold825, std::nullopt);
    control(descriptionLabel, "lblDescription", ControlKind::Label, {480, 1125, 4965, 1050},
            kDescription, {}, kBlack);
    control(ruleLine, "Line1(0)", ControlKind::Line, {120, 2280, 5760, 0}, "", {}, kWhite)
        ->lineWidth = 2;
    control(disclaimerLabel, "lblDisclaimer", ControlKind::Label, {255, 2505, 4110, 465},
            kDisclaimer, {}, kBlack);
    control(okButton, "cmdOK", ControlKind::Button, {4605, 2745, 1260, 345}, "OK", {}, std::nullopt)
        ->tabIndex = 0;
    control(contactLabel, "Label1", ControlKind::Label, {240, 3120, 4215, 255},
            std::string("Contact me at ") + product::kContactEmail, bold825, kBlue, Align::Centre);
    control(systemInfoButton, "cmdSysInfo", ControlKind::Button, {4620, 3195, 1245, 345},
            "&System Info...", {}, std::nullopt)
        ->tabIndex = 1;
    control(webLabel, "Label2", ControlKind::Label, {240, 3480, 4335, 255}, product::kWebAddress,
            bold825, kBlue, Align::Centre);
    return layout;
}

AboutWindow::AboutWindow(Services services, HandlerGuard& guard, std::function<void()> onUnload)
    : toolkit_(services.toolkit),
      starter_(services.starter),
      machine_(services.machine),
      onUnload_(std::move(onUnload)),
      window_(services.toolkit, guard, layout()) {
    window_.on(okButton, [this] { ok(); });
    window_.on(systemInfoButton, [this] { systemInfo(); });
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::show() {
    window_.make();
    // Chosen again while it is open, it comes forward with the focus where the user left it.
    const bool opening = !shown_;
    window_->show();
    shown_ = true;
    if (opening) window_->setFocus(okButton);
}

void AboutWindow::ok() {
    // Unloaded: hidden now and made anew next time; the object goes when its owner drops it.
    window_->hide();
    loaded_ = false;
    onUnload_();
}

void AboutWindow::startSystemInfo() {
    // The tool the first value names, as it is; else MSINFO32.EXE in the folder the second
    // names, when it is a normal file there. A first value that is there but empty, or not text,
    // names nothing, and the second is not asked.
    try {
        if (const auto path =
                machine_.valueText("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH")) {
            if (!path->empty()) {
                starter_.start(*path, platform::ShowState::NormalFocus);
                return;
            }
        } else if (const auto folder =
                       machine_.valueText("SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO");
                   folder && !folder->empty()) {
            const std::string tool = machine_.inFolder(*folder, "MSINFO32.EXE");
            if (machine_.isNormalFile(tool)) {
                starter_.start(tool, platform::ShowState::NormalFocus);
                return;
            }
        }
    } catch (const std::exception&) {
        // every failure ends in the one box below
    }
    toolkit_.messageBox(kUnavailable, "", platform::MessageStyle::OkOnly, window_.get());
}

}  // namespace orvanto
