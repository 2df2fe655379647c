// SPDX-License-Identifier: MIT
#include "qt/qttoolkit.h"

#include "platform/menutext.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "posix/freedmemory.h"
#include "qt/menuanchor.h"
#include "qt/programicons.h"
#include "qt/qticon.h"
#include "qt/qtwindow.h"
#include "qt/x11window.h"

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

// Tells the windows the X server time of the click or key that chose a menu item, so that the
// window it shows is brought forward with the user's own time.
class ChoiceTime final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress) {
            x11::noteUserTime(static_cast<QInputEvent*>(event)->timestamp());
        }
        return QObject::eventFilter(watched, event);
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

// A single-shot QTimer. It goes with deleteLater(), so that a handler may stop its own timer.
class QtTimer final : public platform::Timer {
public:
    QtTimer(std::chrono::milliseconds after, std::function<void()> handler) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, timer_, [handler = std::move(handler)] {
            const auto run = handler;  // the handler may destroy this timer
            run();
        });
        timer_->start(after);
    }
    ~QtTimer() override {
        timer_->stop();
        timer_->deleteLater();
    }
    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

private:
    QTimer* timer_;
};

// Opened for the keyboard, the menu selects its first item once it shows, and takes the keyboard:
// no window of ours has the focus then, and the key that ran the shortcut may still be held, so
// that the desktop's grab of it outlasts the menu's own. The grab is tried again while it fails,
// for a second at most; the timer goes with the menu.
std::unique_ptr<QTimer> takeKeyboardWhenShown(QMenu& menu) {
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, &menu,
                     [&menu, timer = timer.get(), selected = false, tries = 0]() mutable {
                         if (!menu.isVisible()) return;
                         if (!selected) {
                             menu.setActiveAction(menu.actions().value(0));
                             selected = true;
                             timer->setInterval(50);
                         }
                         QWindow* window = menu.windowHandle();
                         const bool grabbed =
                             window != nullptr && window->setKeyboardGrabEnabled(true);
                         if (grabbed || ++tries >= 20) timer->stop();
                     });
    timer->start(0);
    return timer;
}

}  // namespace

QtToolkit::QtToolkit(ProgramIcons* icons, MenuAnchor* anchor) : icons_(icons), anchor_(anchor) {}
QtToolkit::~QtToolkit() = default;

int QtToolkit::popupMenu(const std::vector<platform::MenuItem>& items,
                         platform::MenuOpening opening) {
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        menu_->setObjectName(QStringLiteral("menupop"));
        menu_->setTitle(QStringLiteral("menupop"));
        menu_->installEventFilter(new ChoiceTime(menu_.get()));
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
    std::unique_ptr<QTimer> keyboard;
    if (opening == platform::MenuOpening::Keyboard && !menu_->actions().isEmpty()) {
        keyboard = takeKeyboardWhenShown(*menu_);
    }
    // The click's point where a click asked for the menu; else the pointer's, from the server.
    const bool clicked = anchor_ != nullptr && anchor_->click;
    QAction* chosen = menu_->exec(clicked ? *anchor_->click : QCursor::pos());
    keyboard.reset();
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
    box.setWindowIcon(windowIcon());
    box.exec();
}

std::unique_ptr<platform::NativeWindow> QtToolkit::createWindow(
    const platform::WindowSpec& layout, platform::WindowEventHandler onEvent) {
    return std::make_unique<QtWindow>(layout, std::move(onEvent));
}

bool QtToolkit::openFile(platform::FileDialog& request) {
    QFileDialog dialog(nullptr, QString::fromStdString(request.title));
    dialog.setObjectName(QStringLiteral("cd1"));
    dialog.setWindowIcon(windowIcon());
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
    // Where it was last left, else beside the last file chosen, else the user's home folder: never
    // the folder the program happened to be started in (/ from a desktop's menu).
    const QFileInfo last(QString::fromStdString(request.fileName));
    QString folder = QString::fromStdString(request.folder);
    if (folder.isEmpty() && !request.fileName.empty()) folder = last.absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    dialog.setDirectory(folder);
    if (!request.fileName.empty() && last.absolutePath() == folder) {
        dialog.selectFile(last.fileName());
    }
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    request.folder = (chosen ? QFileInfo(dialog.selectedFiles().front()).absolutePath()
                             : dialog.directory().absolutePath())
                         .toStdString();
    if (!chosen) return false;
    request.fileName = dialog.selectedFiles().front().toStdString();
    return true;
}

std::unique_ptr<platform::Timer> QtToolkit::startTimer(std::chrono::milliseconds after,
                                                       std::function<void()> handler) {
    return std::make_unique<QtTimer>(after, std::move(handler));
}
bool QtToolkit::raiseWaiting() {
    // The box or dialog opened last is the one the user can answer: it is modal to the others.
    QWidget* waiting = QApplication::activeModalWidget();
    if (waiting == nullptr) return false;
    bringToFront(waiting);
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
