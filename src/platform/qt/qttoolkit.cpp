// SPDX-License-Identifier: MIT
#include "platform/qt/qttoolkit.h"

#include "platform/menutext.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

#include "platform/posix/freedmemory.h"
#include "platform/qt/programicons.h"
#include "platform/qt/qtwindow.h"

namespace orvanto::qt {

QString literalMenuText(const std::string& caption) {
    return QString::fromStdString(platform::literalMenuCaption(caption));
}

namespace {

// What "Programs" lists: folders to walk into and files that can be run. QDir's Executable filter
// cannot say this: with it alone the dialog lists nothing at all, not even folders.
class ProgramsOnly final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setActive(bool active) {
        if (active_ == active) return;
        active_ = active;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!active_ || files == nullptr) return true;
        const QModelIndex index = files->index(row, 0, parent);
        if (files->isDir(index)) return true;
        const QFileInfo file = files->fileInfo(index);
        return file.isFile() && file.isExecutable();
    }

private:
    bool active_ = true;
};

// Swallows what the user does with the mouse and the keyboard while it is installed.
class UserInputDropper final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::Drop:
                return true;
            default:
                return false;
        }
    }
};

// The first folder of installed applications' desktop entries that exists: the system's, where
// the package manager puts them, before the user's own.
QString applicationsFolder() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    std::rotate(folders.begin(), folders.begin() + std::min<qsizetype>(1, folders.size()),
                folders.end());
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir()) return folder;
    }
    return {};
}

}  // namespace

QtToolkit::QtToolkit(ProgramIcons* icons) : icons_(icons) {}
QtToolkit::~QtToolkit() = default;

int QtToolkit::popupMenu(const std::vector<platform::MenuItem>& items) {
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        menu_->setObjectName(QStringLiteral("menupop"));
        menu_->setTitle(QStringLiteral("menupop"));
    }
    // Only the shown items get an action: the hidden launch slots would cost memory the whole
    // day for nothing.
    std::vector<int> shown;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].visible) shown.push_back(static_cast<int>(i));
    }
    // Only what the last rebuild changed is touched: a changed action makes the menu lay itself
    // out anew, which is most of what a second opening would cost.
    bool changed = false;
    auto actions = menu_->actions();
    for (auto i = static_cast<qsizetype>(shown.size()); i < actions.size(); ++i) {
        menu_->removeAction(actions[i]);
        delete actions[i];
        changed = true;
    }
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const auto at = static_cast<qsizetype>(k);
        QAction* action = at < actions.size() ? actions[at] : menu_->addAction(QString());
        changed = changed || at >= actions.size();
        const auto& item = items[static_cast<std::size_t>(shown[k])];
        if (action->data() != QVariant(shown[k])) action->setData(shown[k]);
        const QString text = literalMenuText(item.caption);
        if (action->text() != text) {
            action->setText(text);
            changed = true;
        }
        const bool drawn = icons_ != nullptr && !item.program.empty();
        const QIcon icon = drawn ? icons_->icon(item.program) : QIcon();
        // The icons are kept by program, so an unchanged entry's icon is the same icon.
        if (action->icon().cacheKey() != icon.cacheKey()) {
            action->setIcon(icon);
            changed = true;
        }
    }
    QAction* chosen = menu_->exec(QCursor::pos());
    // A menu that was laid out anew leaves what the old layout took; an unchanged one, nothing.
    if (changed) posix::releaseFreedMemory();
    return chosen != nullptr ? chosen->data().toInt() : -1;
}

void QtToolkit::messageBox(const std::string& text, const std::string& title,
                           platform::MessageStyle style, const platform::NativeWindow* owner) {
    const auto* window = dynamic_cast<const QtWindow*>(owner);
    QMessageBox box(
        style == platform::MessageStyle::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
        title.empty() ? QApplication::applicationName() : QString::fromStdString(title),
        QString::fromStdString(text), QMessageBox::Ok,
        window != nullptr ? window->widget() : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::unique_ptr<platform::NativeWindow> QtToolkit::createWindow(
    const platform::WindowSpec& layout, platform::WindowEventHandler onEvent) {
    return std::make_unique<QtWindow>(layout, std::move(onEvent));
}

bool QtToolkit::openFile(platform::FileDialog& request) {
    QFileDialog dialog(nullptr, QString::fromStdString(request.title));
    dialog.setObjectName(QStringLiteral("cd1"));
    // Qt's own dialog: native ones ignore the executable-files filter.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Programs here have no extension: they are the executable files (and folders to walk into),
    // which a filter model picks. Nor is the default extension added: Qt would add it to every
    // name without one.
    auto* programsOnly = new ProgramsOnly(&dialog);
    dialog.setProxyModel(programsOnly);
    dialog.setFilter(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    const QString programs = QStringLiteral("Programs (*)");
    const QString applications = QStringLiteral("Applications (*.desktop)");
    QStringList names;
    for (const auto filter : request.filters) {
        switch (filter) {
            case platform::FileFilter::Programs:
                names << programs;
                break;
            case platform::FileFilter::Applications:
                names << applications;
                break;
            case platform::FileFilter::Any:
                names << QStringLiteral("All files (*)");
                break;
        }
    }
    dialog.setNameFilters(names);
    programsOnly->setActive(!names.isEmpty() && names.front() == programs);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, programsOnly, programs, applications](const QString& chosen) {
                         programsOnly->setActive(chosen == programs);
                         // The installed applications are described where desktops look.
                         if (chosen == applications) {
                             const QString folder = applicationsFolder();
                             if (!folder.isEmpty()) dialog.setDirectory(folder);
                         }
                     });
    if (!request.fileName.empty()) {
        const QFileInfo last(QString::fromStdString(request.fileName));
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    request.fileName = dialog.selectedFiles().front().toStdString();
    return true;
}

void QtToolkit::endAfterLastWindow() {
    QCoreApplication::exit(0);
}

void QtToolkit::later(std::function<void()> task) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(task));
}

void QtToolkit::serveEventsFor(std::chrono::milliseconds time) {
    // Timers, sockets (the bus, the hand-over) and painting go on; clicks and keys made now are
    // dropped rather than held, so that none of them lands after the wait on a window that has
    // changed meanwhile.
    UserInputDropper dropper;
    QCoreApplication::instance()->installEventFilter(&dropper);
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&dropper);
}

}  // namespace orvanto::qt
