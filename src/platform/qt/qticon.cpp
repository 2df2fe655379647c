// SPDX-License-Identifier: MIT
#include "platform/qt/qticon.h"

#include <algorithm>

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace orvanto::qt {

namespace {

// The design on a 256-unit grid.
constexpr double kGrid = 256;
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

// The icon, drawn at whatever size it is asked for, each time: drawing it takes microseconds,
// where keeping each size that the tray and the windows once asked for would take memory all day.
// It offers the first `offered` of kAppIconSizes.
class AppIconEngine final : public QIconEngine {
public:
    explicit AppIconEngine(std::size_t offered) : offered_(offered) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // Drawn at the device's pixels, so that a 2x screen gets a sharp rendering.
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
        const int side =
            static_cast<int>(std::lround(std::min(rect.width(), rect.height()) * ratio));
        painter->drawImage(rect, renderAppIcon(std::max(1, side)));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // QIcon asks for `size` in device pixels already, `scale` being the ratio they are shown at.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        QPixmap result = QPixmap::fromImage(renderAppIcon(side));
        result.setDevicePixelRatio(scale);
        return result;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (std::size_t i = 0; i < offered_ && i < kAppIconSizes.size(); ++i)
            sizes.append(QSize(kAppIconSizes[i], kAppIconSizes[i]));
        return sizes;
    }
    QIconEngine* clone() const override { return new AppIconEngine(*this); }
    QString key() const override { return QStringLiteral("orvanto"); }

private:
    std::size_t offered_;
};

}  // namespace

QImage renderAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double unit = size / kGrid;
    auto snap = [unit](double at) { return std::round(at * unit); };
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const double margin = std::max(1.0, snap(kMargin));
    painter.setBrush(kBlue);
    painter.drawRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin),
                            kCornerRadius * unit, kCornerRadius * unit);

    const double top = snap(kMarkTop);
    const double bottom = size - top;
    const double barLeft = snap(kBarLeft);
    painter.setBrush(kOrange);
    painter.drawRect(QRectF(barLeft, top, std::max(1.0, snap(kBarRight) - barLeft), bottom - top));

    QPainterPath triangle;
    triangle.moveTo(snap(kTriangleLeft), top);
    triangle.lineTo(kTriangleTip * unit, size / 2.0);
    triangle.lineTo(snap(kTriangleLeft), bottom);
    triangle.closeSubpath();
    painter.setBrush(kWhite);
    painter.drawPath(triangle);
    return image;
}

QIcon appIcon() {
    return QIcon(new AppIconEngine(kAppIconSizes.size()));
}

QIcon windowIcon() {
    const auto upTo64 = std::find(kAppIconSizes.begin(), kAppIconSizes.end(), 64);
    return QIcon(new AppIconEngine(static_cast<std::size_t>(upTo64 - kAppIconSizes.begin()) + 1));
}

}  // namespace orvanto::qt
