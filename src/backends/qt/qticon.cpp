// SPDX-License-Identifier: MIT
#include "qt/qticon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "qt/appiconpixels.h"

namespace orvanto::qt {

namespace {

// The icon at `side` pixels: the rendering kept in the program where there is one, which costs
// no drawing (and none of the drawing code's pages), else drawn now.
QImage imageAt(int side) {
    if (const std::uint32_t* pixels = appIconPixels(side)) {
        return QImage(reinterpret_cast<const uchar*>(pixels), side, side, side * 4,
                      QImage::Format_ARGB32_Premultiplied);
    }
    return renderAppIcon(side);
}

// The icon at whatever size it is asked for, made anew each time: that takes microseconds, where
// keeping each size that the tray and the windows once asked for would take memory all day. It
// offers the first `offered` of kAppIconSizes.
class AppIconEngine final : public QIconEngine {
public:
    explicit AppIconEngine(std::size_t offered) : offered_(offered) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // Drawn at the device's pixels, so that a 2x screen gets a sharp rendering.
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
        const int side =
            static_cast<int>(std::lround(std::min(rect.width(), rect.height()) * ratio));
        painter->drawImage(rect, imageAt(std::max(1, side)));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // QIcon asks for `size` in device pixels already, `scale` being the ratio they are shown at.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        QPixmap result = QPixmap::fromImage(imageAt(side));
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

QIcon appIcon() {
    return QIcon(new AppIconEngine(kAppIconSizes.size()));
}

QIcon windowIcon() {
    const auto upTo = std::find(kAppIconSizes.begin(), kAppIconSizes.end(), kLargestKeptSize);
    return QIcon(new AppIconEngine(static_cast<std::size_t>(upTo - kAppIconSizes.begin()) + 1));
}

}  // namespace orvanto::qt
