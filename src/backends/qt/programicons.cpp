// SPDX-License-Identifier: MIT
#include "qt/programicons.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "posix/applicationicons.h"
#include "posix/freedmemory.h"

namespace orvanto::qt {

namespace {

// The themes and loose pictures that Qt searches on disk. Qt's own resources (":/icons") hold no
// theme of ours; only folders on disk are looked at.
posix::ThemeIcons themesOnDisk() {
    std::vector<std::string> themeFolders;
    std::vector<std::string> pictureFolders;
    for (const QString& folder : QIcon::themeSearchPaths()) {
        if (folder.startsWith(QLatin1Char('/'))) themeFolders.push_back(folder.toStdString());
    }
    for (const QString& folder : QIcon::fallbackSearchPaths()) {
        if (folder.startsWith(QLatin1Char('/'))) pictureFolders.push_back(folder.toStdString());
    }
    for (const auto& data : posix::ApplicationIcons::defaultDataFolders()) {
        pictureFolders.push_back(data + "/pixmaps");
    }
    return {std::move(themeFolders), std::move(pictureFolders)};
}

}  // namespace

ProgramIcons::ProgramIcons() : themes_(themesOnDisk()) {
    // WORKAROUND: Qt's reader of icon-theme caches (QIconCacheGtkReader, Qt 6.4) waits on a FIFO
    // in a cache's place, and walks every folder that a crafted cache claims, four billion of
    // them, before it finds the file broken; any icon Qt then looks up in that theme, a message
    // box's included, holds the event loop. The folders holding such a theme leave Qt's search
    // paths before anything asks Qt for an icon. The look through the themes that finds them is
    // the one every later question of ours is answered from.
    const auto& hostile = themes_.hostileFolders();
    if (hostile.empty()) return;
    QStringList kept;
    for (const QString& folder : QIcon::themeSearchPaths()) {
        if (std::find(hostile.begin(), hostile.end(), folder.toStdString()) == hostile.end()) {
            kept.append(folder);
        }
    }
    QIcon::setThemeSearchPaths(kept);
}
ProgramIcons::~ProgramIcons() = default;

void ProgramIcons::startReading() {
    if (applications_) return;
    applications_ = std::make_unique<posix::ApplicationIcons>(
        posix::ApplicationIcons::defaultFolders(), programs_);
    if (!reading_) readSome();
}

bool ProgramIcons::want(const std::string& commandLine) {
    std::string program = posix::ApplicationIcons::programFor(commandLine);
    if (program.empty()) return false;
    if (std::find(programs_.begin(), programs_.end(), program) == programs_.end()) {
        programs_.push_back(program);
    }
    return applications_ && !applications_->covers(program);
}

void ProgramIcons::readSome() {
    reading_ = false;
    // A handful of files per turn keeps every turn short, even with a cold disk cache.
    if (!applications_->readSome(8)) {
        reading_ = true;
        QTimer::singleShot(0, &reader_, [this] { readSome(); });
        return;
    }
    prepareSoon();
    // What reading the files took goes back for good: now, or with what making the icons that
    // waited for the reading takes.
    if (preparing_) {
        releaseWhenPrepared_ = true;
    } else {
        posix::releaseFreedMemory();
    }
}

void ProgramIcons::prepare(std::vector<std::string> commandLines) {
    bool uncovered = false;
    for (const auto& line : commandLines) uncovered = want(line) || uncovered;
    if (uncovered) {
        // The applications were read for the menu before this rebuild: they are read again, for
        // its programs too, between events.
        applications_.reset();
        startReading();
    }
    std::reverse(commandLines.begin(), commandLines.end());
    toPrepare_ = std::move(commandLines);
    prepareSoon();
}

void ProgramIcons::prepareSoon() {
    // Each in a turn of its own, never inside the rebuild that names them.
    if (preparing_ || toPrepare_.empty() || !ready()) return;  // the reading's end comes back
    preparing_ = true;
    QTimer::singleShot(0, &reader_, [this] { prepareOne(); });
}

void ProgramIcons::prepareOne() {
    preparing_ = false;
    while (!toPrepare_.empty() && icons_.count(toPrepare_.back()) != 0) toPrepare_.pop_back();
    if (toPrepare_.empty()) {
        if (std::exchange(releaseWhenPrepared_, false)) posix::releaseFreedMemory();
        return;
    }
    icon(toPrepare_.back());
    toPrepare_.pop_back();
    if (!toPrepare_.empty()) {
        prepareSoon();
        return;
    }
    // The pictures decoded and scaled on the way would stay in Qt's pixmap cache.
    QPixmapCache::clear();
    releaseWhenPrepared_ = false;
    posix::releaseFreedMemory();
}

bool ProgramIcons::ready() {
    return applications_ && applications_->done();
}

const posix::ApplicationIcons& ProgramIcons::applications(const std::string& commandLine) {
    if (want(commandLine)) applications_.reset();  // read for other programs only
    if (!applications_) startReading();
    applications_->readAll();  // the turns still queued find nothing left to read
    return *applications_;
}

bool ProgramIcons::themeMayHave(const QString& name) {
    // The themes Qt searches: the desktop's, Qt's fall-back theme, hicolor, for which every
    // theme falls back, and the themes they inherit from.
    std::vector<std::string> searched{"hicolor"};
    for (const QString& theme : {QIcon::themeName(), QIcon::fallbackThemeName()}) {
        if (!theme.isEmpty()) searched.push_back(theme.toStdString());
    }
    return themes_.mayHave(name.toStdString(), searched);
}

ProgramIcons::Exported ProgramIcons::exported(const std::string& commandLine) {
    const QString name = QString::fromStdString(applications(commandLine).iconFor(commandLine));
    if (!name.isEmpty() && !name.startsWith(QLatin1Char('/'))) {
        if (themeMayHave(name) && QIcon::hasThemeIcon(name)) return {name, {}};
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

namespace {

// `icon` at the menu's size only, at 1x and at the screen's ratio: an icon read from a file or a
// theme keeps the whole pictures it decoded, which can be many times larger.
QIcon atMenuSize(const QIcon& icon) {
    const int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(QSize(side, side), 1.0);
    if (pixmap.isNull()) return {};
    QIcon small(pixmap);
    if (const qreal ratio = qApp->devicePixelRatio(); ratio > 1.0) {
        small.addPixmap(icon.pixmap(QSize(side, side), ratio));
    }
    return small;
}

}  // namespace

QIcon ProgramIcons::icon(const std::string& commandLine) {
    if (const auto known = icons_.find(commandLine); known != icons_.end()) return known->second;
    const QString name = QString::fromStdString(applications(commandLine).iconFor(commandLine));
    QIcon found;
    if (name.startsWith(QLatin1Char('/'))) {
        if (QFileInfo(name).isFile()) found = QIcon(name);
    } else if (!name.isEmpty() && themeMayHave(name)) {
        found = QIcon::fromTheme(name);
    }
    return icons_.emplace(commandLine, atMenuSize(found)).first->second;
}

}  // namespace orvanto::qt
