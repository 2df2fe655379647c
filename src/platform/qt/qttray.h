// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "platform/trayservice.h"

namespace orvanto::qt {

// The tray service on QSystemTrayIcon. Its clicks become the classic mouse codes: with an XEmbed
// tray Qt reports the right button on press, so the release is awaited before 0x205 goes out;
// a StatusNotifierItem host reports it once the click is over.
class QtTray final : public QObject, public platform::TrayService {
    Q_OBJECT
public:
    QtTray();
    ~QtTray() override;

    std::uint32_t recordSize() const override;
    bool add(const NotifyIconRecord& record) override;
    bool remove(const NotifyIconRecord& record) override;
    void setPointerMoveHandler(PointerMoveHandler handler) override;

    // The icon, while it is added; for tests.
    QSystemTrayIcon* icon() const { return icon_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void notify(std::uint32_t code);

    std::unique_ptr<QSystemTrayIcon> icon_;
    PointerMoveHandler handler_;
    bool awaitingRelease_ = false;
};

}  // namespace orvanto::qt
