// SPDX-License-Identifier: MIT
// The windows' texts are readable whatever the theme: every label and frame caption against
// what is painted behind it, under a light and a dark theme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "about/aboutwindow.h"
#include "settings/settingswindow.h"

namespace orvanto {
namespace {

// WCAG's contrast ratio of two 0xRRGGBB colours, 1 to 21.
double contrast(std::uint32_t a, std::uint32_t b) {
    auto luminance = [](std::uint32_t rgb) {
        auto linear = [](std::uint32_t channel) {
            const double v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
               0.0722 * linear(rgb & 0xFF);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a window draws a label or a frame's caption in, `theme` drawing text in `text` on `face`:
// on the window's own face, the control's colour or the face's text colour; else the control's
// colour or the theme's, on the theme's face.
std::pair<std::uint32_t, std::uint32_t> drawnIn(const platform::WindowSpec& window,
                                                const platform::ControlSpec& control,
                                                std::uint32_t text, std::uint32_t face) {
    if (window.face) return {control.colour.value_or(window.faceText), *window.face};
    return {control.colour.value_or(text), face};
}

TEST(Colours, EveryTextIsReadableUnderALightAndADarkTheme) {
    struct Theme {
        const char* name;
        std::uint32_t text, face;
    };
    for (const Theme theme : {Theme{"light", 0x000000, 0xF0F0F0}, Theme{"dark", 0xEEEEEE, 0x353535},
                              Theme{"high contrast", 0xFFFFFF, 0x000000}}) {
        for (const auto& layout : {SettingsWindow::layout(), AboutWindow::layout()}) {
            for (const auto& control : layout.controls) {
                if (control.kind != platform::ControlKind::Label &&
                    control.kind != platform::ControlKind::Frame) {
                    continue;
                }
                const auto [text, background] = drawnIn(layout, control, theme.text, theme.face);
                EXPECT_GE(contrast(text, background), 4.5)
                    << theme.name << " " << layout.caption << " " << control.name;
                if (!control.colour && !layout.face) {
                    EXPECT_EQ(text, theme.text) << control.name << " follows the theme";
                }
            }
        }
    }
}

// The About window's colours are part of how users know it: its title red, its addresses blue,
// on its own light face, whatever the theme.
TEST(Colours, TheAboutWindowKeepsItsColoursOnItsOwnLightFace) {
    const auto about = AboutWindow::layout();
    ASSERT_TRUE(about.face.has_value());
    auto colourOf = [&](int control) {
        return about.controls.at(static_cast<std::size_t>(control)).colour.value_or(about.faceText);
    };
    EXPECT_EQ(colourOf(AboutWindow::titleLabel), 0xC00000u);
    EXPECT_EQ(colourOf(AboutWindow::contactLabel), 0x0000FFu);
    EXPECT_EQ(colourOf(AboutWindow::webLabel), 0x0000FFu);
    EXPECT_EQ(colourOf(AboutWindow::descriptionLabel), 0x000000u);
    EXPECT_EQ(colourOf(AboutWindow::ruleLine), 0xFFFFFFu);
    for (const auto& control : SettingsWindow::layout().controls) {
        EXPECT_FALSE(control.colour.has_value()) << control.name << " takes the theme's colour";
    }
}

}  // namespace
}  // namespace orvanto
