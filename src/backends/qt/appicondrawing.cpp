// SPDX-License-Identifier: MIT
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "qt/qticon.h"

namespace orvanto::qt {

namespace {

// The design on a 256-unit grid.
constexpr double kGrid = 256;
// Grid coordinates throughout: renderAppIcon() multiplies them by size / 256, so at size 64 this
// margin becomes 2 pixels.
constexpr double kMargin = 8;
constexpr double kCornerRadius = 48;
constexpr double kBarLeft = 40;
constexpr double kBarRight = 65;
constexpr double kMarkTop = 64;  // the bar and the triangle, symmetric about the middle
constexpr double kTriangleLeft = 88;
constexpr double kTriangleTip = 193;

const QColor kBlue(0x1F, 0x4E, 0x99);
const QColor kOrange(0xFF, 0xB0, 0x00);
const QColor kWhite(0xFF, 0xFF, 0xFF);

}  // namespace

QImage renderAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double unit = size / kGrid;
    // Rounds a grid position to a whole pixel, so straight edges stay sharp under antialiasing. At
    // size 32 the unit is 0.125: the bar runs from 40 to 5 and from 65, at 8.125, to 8.
    auto snap = [unit](double at) { return std::round(at * unit); };
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const double margin = std::max(1.0, snap(kMargin));
    painter.setBrush(kBlue);
    painter.drawRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin),
                            kCornerRadius * unit, kCornerRadius * unit);

    const double top = snap(kMarkTop);
    // Mirrors the snapped top instead of snapping a bottom of its own, which keeps the mark
    // centred at any size.
    const double bottom = size - top;
    const double barLeft = snap(kBarLeft);
    painter.setBrush(kOrange);
    // At size 4 both edges round to 1, so without the minimum the bar would vanish.
    painter.drawRect(QRectF(barLeft, top, std::max(1.0, snap(kBarRight) - barLeft), bottom - top));

    QPainterPath triangle;
    triangle.moveTo(snap(kTriangleLeft), top);
    // The tip stays unsnapped, since both edges meeting there are slanted.
    triangle.lineTo(kTriangleTip * unit, size / 2.0);
    triangle.lineTo(snap(kTriangleLeft), bottom);
    triangle.closeSubpath();
    painter.setBrush(kWhite);
    painter.drawPath(triangle);
    return image;
}

}  // namespace orvanto::qt
