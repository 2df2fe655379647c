// SPDX-License-Identifier: MIT
#include "qt/qtwindow.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>

#include "posix/freedmemory.h"
#include "qt/lookalikefaces.h"
#include "qt/qticon.h"
#include "qt/x11window.h"

namespace orvanto::qt {

namespace {

using platform::ControlKind;
using enum platform::WindowEvent::Kind;

// The first local file that a drag carries, or empty.
QString droppedFile(const QMimeData* data) {
    if (data == nullptr) return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

// Reports the window's Enter and Esc keys, which no control took for itself, and refuses the
// window manager's close, reporting it, and a file dropped on a window that takes them: the
// windows decide what each means.
class WindowKeys final : public QObject {
public:
    WindowKeys(QtWindow& window, QWidget* widget) : QObject(widget), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        using Kind = platform::WindowEvent::Kind;
        if (event->type() == QEvent::Close) {
            event->ignore();
            window_.report(Kind::CloseRequested, -1);
            return true;
        }
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (!droppedFile(drag->mimeData()).isEmpty()) drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString file = droppedFile(drop->mimeData());
            if (!file.isEmpty()) {
                drop->acceptProposedAction();
                window_.report(Kind::FileDropped, -1, file.toStdString());
            }
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                window_.report(key == Qt::Key_Escape ? Kind::Escape : Kind::Enter,
                               window_.indexOf(QApplication::focusWidget()));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QtWindow& window_;
};

// Marks the windows made here, for screen readers.
const char* const kLaidOutWindow = "orvantoWindow";

// A screen reader announces our windows as dialogs, by their captions: Qt would take a plain
// top-level widget for a mere area of another window.
QAccessibleInterface* accessibleWindow(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow() || !widget->property(kLaidOutWindow).toBool()) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Dialog);
}

QColor colour(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QFont fontFor(const platform::Font& font) {
    static const bool substituted = [] {
        for (const auto& [face, lookAlikes] : kLookAlikeFaces) {
            QStringList faces;
            for (const char* alike : lookAlikes)
                if (alike != nullptr) faces << QString::fromUtf8(alike);
            QFont::insertSubstitutions(QString::fromUtf8(face), faces);
        }
        return true;
    }();
    (void)substituted;
    QFont result(QString::fromStdString(font.face));
    result.setPointSizeF(font.points);
    result.setBold(font.bold);
    return result;
}

Qt::Alignment alignment(platform::Align align) {
    switch (align) {
        case platform::Align::Centre:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case platform::Align::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case platform::Align::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

void bringToFront(QWidget* window) {
    // A box's window comes back with it, so that the box is not left alone on the screen.
    if (QWidget* owner = window->parentWidget(); owner != nullptr) {
        owner = owner->window();
        if (owner->isMinimized()) bringToFront(owner);
    }
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    const bool mapped = window->isVisible();
    window->show();
    window->raise();
    // A window mapped just now is focused as a new one; one the window manager holds already is
    // asked for as the user asks for it from a taskbar.
    if (!mapped || !x11::onX11() || !x11::activate(window->winId())) window->activateWindow();
}

QtWindow::QtWindow(const platform::WindowSpec& layout, platform::WindowEventHandler onEvent)
    : window_(std::make_unique<QWidget>()), onEvent_(std::move(onEvent)) {
    static const bool factory = [] {
        QAccessible::installFactory(accessibleWindow);
        return true;
    }();
    (void)factory;
    window_->setProperty(kLaidOutWindow, true);
    window_->setWindowIcon(windowIcon());  // before the native window is made
    QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
    // A title bar and nothing else on it: no close, minimise or maximise buttons.
    Qt::WindowFlags flags =
        (layout.showInTaskbar ? Qt::Window : Qt::Tool) | Qt::MSWindowsFixedSizeDialogHint;
    if (!layout.controlBox) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    window_->setWindowFlags(flags);
    // Qt says nothing of the taskbar for a tool window, and leaves its minimize button to the
    // window manager: off the taskbar, a minimized window could not be found again.
    skipsTaskbar_ = !layout.showInTaskbar;
    if (skipsTaskbar_ && x11::onX11()) x11::offerNoMinimize(window_->winId(), layout.controlBox);
    window_->setWindowTitle(QString::fromStdString(layout.caption));
    auto pixels = [dpi](int twips) { return platform::twipsToPixels(twips, dpi); };
    window_->setFixedSize(pixels(layout.clientWidth), pixels(layout.clientHeight));
    if (layout.face) {
        // Its own face behind everything, whatever the theme: the controls inherit it, and the
        // labels that fix no colour take the face's text colour.
        QPalette palette = window_->palette();
        palette.setColor(QPalette::Window, colour(*layout.face));
        palette.setColor(QPalette::WindowText, colour(layout.faceText));
        window_->setPalette(palette);
        window_->setAutoFillBackground(true);
    }

    controls_.resize(layout.controls.size(), nullptr);
    // Frames first, so that the controls inside them have their parent.
    std::vector<std::size_t> order(layout.controls.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_partition(order.begin(), order.end(), [&](std::size_t i) {
        return layout.controls[i].kind == ControlKind::Frame;
    });
    for (std::size_t i : order) {
        const auto& c = layout.controls[i];
        QWidget* parent =
            c.parent >= 0 ? controls_.at(static_cast<std::size_t>(c.parent)) : window_.get();
        const QString text = QString::fromStdString(c.text);
        const int index = static_cast<int>(i);
        QWidget* widget = nullptr;
        switch (c.kind) {
            case ControlKind::ListBox: {
                auto* list = new QListWidget(parent);
                list->setSortingEnabled(false);  // the caller decides where each row goes
                // Rows are one line of one font: measuring one lays out all, however many.
                list->setUniformItemSizes(true);
                // A row chosen by keys or by mouse, or clicked again; the handler is idempotent.
                QObject::connect(list, &QListWidget::currentRowChanged, list,
                                 [this, index](int row) {
                                     if (!quiet_ && row >= 0) report(RowChosen, index);
                                 });
                QObject::connect(list, &QListWidget::itemClicked, list,
                                 [this, index] { report(RowChosen, index); });
                widget = list;
                break;
            }
            case ControlKind::Button: {
                auto* button = new QPushButton(text, parent);
                button->setAutoDefault(false);  // no default button: Enter presses the focused one
                button->setDefault(index == layout.defaultButton);  // drawn as the default
                QObject::connect(button, &QPushButton::clicked, button,
                                 [this, index] { report(Clicked, index); });
                widget = button;
                break;
            }
            case ControlKind::TextBox:
                widget = new QLineEdit(text, parent);
                // A file dropped on a box goes to the window, not into the box as text.
                widget->setAcceptDrops(!layout.takesDroppedFiles);
                break;
            case ControlKind::Frame:
                widget = new QGroupBox(text, parent);
                break;
            case ControlKind::Label: {
                auto* label = new QLabel(text, parent);
                label->setAlignment(alignment(c.align) | Qt::AlignTop);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(!c.autoSize);
                if (c.colour) {  // else the theme's text colour, or the window face's
                    QPalette palette = label->palette();
                    palette.setColor(QPalette::WindowText, colour(*c.colour));
                    label->setPalette(palette);
                }
                widget = label;
                break;
            }
            case ControlKind::Line: {
                auto* line = new QWidget(parent);
                QPalette palette = line->palette();
                palette.setColor(QPalette::Window, colour(c.colour.value_or(layout.faceText)));
                line->setPalette(palette);
                line->setAutoFillBackground(true);
                widget = line;
                break;
            }
        }
        widget->setObjectName(QString::fromStdString(c.name));
        if (!c.accessibleName.empty()) {
            widget->setAccessibleName(QString::fromStdString(c.accessibleName));
        }
        widget->setFont(fontFor(platform::fontOf(layout, c)));
        widget->setGeometry(pixels(c.rect.left), pixels(c.rect.top), pixels(c.rect.width),
                            pixels(c.rect.height));
        if (c.kind == ControlKind::Line) widget->resize(widget->width(), c.lineWidth);
        if (c.autoSize) widget->adjustSize();
        if (c.kind == ControlKind::Label || c.kind == ControlKind::Frame ||
            c.kind == ControlKind::Line) {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        controls_[i] = widget;
    }
    window_->installEventFilter(new WindowKeys(*this, window_.get()));
    window_->setAcceptDrops(layout.takesDroppedFiles);
    // Tab order as laid out.
    std::vector<const platform::ControlSpec*> tabs;
    for (const auto& c : layout.controls) tabs.push_back(&c);
    std::sort(tabs.begin(), tabs.end(), [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
    QWidget* previous = nullptr;
    for (const auto* c : tabs) {
        QWidget* widget = controls_[static_cast<std::size_t>(c - layout.controls.data())];
        if (widget->focusPolicy() == Qt::NoFocus) continue;
        if (previous != nullptr) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    if (layout.centred && screen != nullptr) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
}

QtWindow::~QtWindow() {
    window_.reset();
    // The style's renderings of the window's frames and buttons would stay in Qt's pixmap cache.
    QPixmapCache::clear();
    // Qt keeps every font engine it loaded (the window's faces, their shaping tables and glyph
    // caches, about 0.4 MB) for the rest of the process. Dropping the font cache frees those no
    // font uses any more; a font still shown (the menu's, another window's) notices that its
    // engine came from the dropped cache and loads it again when it is next drawn.
    QFont::cleanup();
    posix::releaseFreedMemory();  // a window of many rows leaves much freed memory behind
}

void QtWindow::report(platform::WindowEvent::Kind kind, int control, std::string file) {
    if (onEvent_) onEvent_({kind, control, std::move(file)});
}

int QtWindow::indexOf(const QWidget* widget) const {
    const auto at = std::find(controls_.begin(), controls_.end(), widget);
    return at == controls_.end() ? -1 : static_cast<int>(at - controls_.begin());
}

void QtWindow::show() {
    // Set before each map: the window manager drops the states of a window it no longer shows.
    if (skipsTaskbar_ && !window_->isVisible() && x11::onX11()) {
        x11::skipTaskbar(window_->winId());
    }
    bringToFront(window_.get());
    // The focused control shows its focus from the start, not only once a key moved it (showing
    // a window clears this).
    window_->setAttribute(Qt::WA_KeyboardFocusChange);
}

void QtWindow::hide() {
    window_->hide();
}

QListWidget* QtWindow::list(int control) const {
    return qobject_cast<QListWidget*>(this->control(control));
}

std::string QtWindow::text(int control) const {
    QWidget* widget = this->control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    return {};
}

void QtWindow::setText(int control, std::string_view text) {
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QWidget* widget = this->control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(value);
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) frame->setTitle(value);
    if (auto* button = qobject_cast<QPushButton*>(widget)) button->setText(value);
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(value);
}

bool QtWindow::enabled(int control) const {
    return this->control(control)->isEnabled();
}

void QtWindow::setEnabled(int control, bool enabled) {
    this->control(control)->setEnabled(enabled);
}

void QtWindow::setFocus(int control) {
    this->control(control)->setFocus(Qt::OtherFocusReason);
}

void QtWindow::listInsert(int control, int row, std::string_view text) {
    quiet_ = true;
    list(control)->insertItem(row,
                              QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    quiet_ = false;
}

void QtWindow::listRemove(int control, int row) {
    quiet_ = true;
    QListWidget* rows = list(control);
    delete rows->takeItem(row);
    rows->setCurrentRow(-1);
    rows->clearSelection();
    quiet_ = false;
}

void QtWindow::listClear(int control) {
    quiet_ = true;
    list(control)->clear();
    quiet_ = false;
}

void QtWindow::listSetRows(int control, const std::vector<std::string>& rows) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows) {
        texts.append(QString::fromUtf8(row.data(), static_cast<qsizetype>(row.size())));
    }
    quiet_ = true;
    QListWidget* list = this->list(control);
    list->clear();
    list->addItems(texts);  // one insertion of all rows into the model
    quiet_ = false;
}

int QtWindow::listIndex(int control) const {
    QListWidget* rows = list(control);
    return rows->selectedItems().isEmpty() ? -1 : rows->currentRow();
}

void QtWindow::listSelect(int control, int row) {
    quiet_ = true;
    list(control)->setCurrentRow(row);
    quiet_ = false;
}

void QtWindow::repaint(int control) {
    this->control(control)->update();
}

}  // namespace orvanto::qt
