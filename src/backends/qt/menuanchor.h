// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <optional>

namespace orvanto::qt {

// Where the popup menu that a click on the icon asked for opens: the click's own point, which the
// tray has from the click while the request runs. Without it the menu asks the X server where the
// pointer is, one round trip: most of what an unchanged menu's opening costs, and far more on a
// display across a network. The keyboard's command and a host's request have no click.
struct MenuAnchor {
    std::optional<QPoint> click;
};

}  // namespace orvanto::qt
