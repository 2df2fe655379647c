// SPDX-License-Identifier: MIT
#include "platform/qt/programicons.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPixmap>
#include <chrono>

#include "platform/posix/applicationicons.h"

namespace orvanto::qt {

// Finds the icon of the program a command line starts, and gives it as a QIcon or in a form to
// send elsewhere. The table of applications is read on another thread by startReading; the first
// look-up takes the result, waiting if it is not ready. Icons are then kept by command line,
// including null ones, so a failed search is not repeated.
ProgramIcons::ProgramIcons() = default;
ProgramIcons::~ProgramIcons() = default;

void ProgramIcons::startReading() {
    if (applications_ || reading_.valid()) return;
    reading_ = std::async(std::launch::async, [] {
        return std::make_unique<posix::ApplicationIcons>(posix::ApplicationIcons::defaultFolders());
    });
}

bool ProgramIcons::ready() {
    // Once applications() has taken the result, the future is no longer valid, so the table itself
    // is tested first.
    return applications_ || (reading_.valid() && reading_.wait_for(std::chrono::seconds(0)) ==
                                                     std::future_status::ready);
}

const posix::ApplicationIcons& ProgramIcons::applications() {
    if (!applications_) {
        startReading();
        applications_ = reading_.get();
    }
    return *applications_;
}

ProgramIcons::Exported ProgramIcons::exported(const std::string& commandLine) {
    const QString name = QString::fromStdString(applications().iconFor(commandLine));
    // A bare name is passed on only if the theme has it; a path is drawn as a 16-pixel PNG
    // instead.
    if (!name.isEmpty() && !name.startsWith(QLatin1Char('/'))) {
        if (QIcon::hasThemeIcon(name)) return {name, {}};
        return {};
    }
    const QIcon drawn = icon(commandLine);
    if (drawn.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    drawn.pixmap(QSize(16, 16)).save(&buffer, "PNG");
    return {{}, png};
}

QIcon ProgramIcons::icon(const std::string& commandLine) {
    if (const auto known = icons_.find(commandLine); known != icons_.end()) return known->second;
    const QString name = QString::fromStdString(applications().iconFor(commandLine));
    QIcon found;
    if (name.startsWith(QLatin1Char('/'))) {
        if (QFileInfo(name).isFile()) found = QIcon(name);
    } else if (!name.isEmpty()) {
        found = QIcon::fromTheme(name);
    }
    return icons_.emplace(commandLine, found).first->second;
}

}  // namespace orvanto::qt
