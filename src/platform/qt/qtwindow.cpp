// SPDX-License-Identifier: MIT
#include "platform/qt/qtwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace orvanto::qt {

namespace {

using platform::ControlKind;

// The window's keys and its close: Esc presses the cancel button; Enter presses the button that
// has the focus, else the default button; and a window without a control box refuses the window
// manager's close, since its own buttons dismiss it.
class WindowKeys final : public QObject {
public:
    // The window is the parent and deletes this filter with itself. Either button may be null, and
    // its key then does nothing here.
    WindowKeys(QWidget* window, QPushButton* defaultButton, QPushButton* cancelButton,
               bool keepOpen)
        : QObject(window),
          defaultButton_(defaultButton),
          cancelButton_(cancelButton),
          keepOpen_(keepOpen) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Both steps are needed: ignoring the event tells Qt that the close is refused, and
        // returning true keeps the widget from handling it. hide() sends no close event and still
        // works.
        if (event->type() == QEvent::Close && keepOpen_) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // The filter sits on the window, so a key typed in a control gets here only when that
            // control leaves it unhandled.
            const int key = static_cast<QKeyEvent*>(event)->key();
            QPushButton* pressed = nullptr;
            if (key == Qt::Key_Escape) {
                pressed = cancelButton_;
            } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The cast gives null when the focus is on something else, such as a text box, and
                // the default button then takes the key.
                pressed = qobject_cast<QPushButton*>(QApplication::focusWidget());
                if (pressed == nullptr) pressed = defaultButton_;
            }
            if (pressed != nullptr && pressed->isEnabled()) {
                // click() emits the same signal as the mouse, so keys run the same handler. With
                // no button or a disabled one the key travels on.
                pressed->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPushButton* defaultButton_;
    QPushButton* cancelButton_;
    bool keepOpen_;
};

QColor colour(std::uint32_t rgb) {
    // The value is read as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. The top byte is
    // ignored.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Twips to device-independent pixels at the screen's DPI (96 dpi: 15 twips a pixel).
int pixels(int twips, double dpi) {
    // An inch has 1440 twips. Adding 0.5 before the cut rounds lengths to the nearest pixel: 100
    // twips at 96 dpi are 6.67, which gives 7.
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

// The font the classic forms use where a control names none.
const platform::Font kDefaultFont{"MS Sans Serif", 8.25, false};

QFont fontFor(const platform::Font& wanted) {
    // The substitution table belongs to the whole application, so a local static fills it once,
    // when the first font is needed.
    static const bool substituted = [] {
        // The classic faces are rarely on Linux: take their metric look-alikes where present.
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
             QStringLiteral("Arimo"), QStringLiteral("Arial")});
        QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"),
                                   {QStringLiteral("Comic Neue"), QStringLiteral("Comic Relief")});
        return true;
    }();
    (void)substituted;
    // An empty face brings in the whole default font, so the size and weight asked for beside it
    // are not used.
    const auto& font = wanted.face.empty() ? kDefaultFont : wanted;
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

// A control's position in layout.controls is its number everywhere: in controls_, in the calls to
// onControl_ and in the methods below. The signal handlers capture that number and never the
// layout, which is read only during construction.
QtWindow::QtWindow(const platform::WindowSpec& layout, platform::ControlHandler onControl)
    : window_(std::make_unique<QWidget>()), onControl_(std::move(onControl)) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // The horizontal DPI serves both directions, so a form keeps its proportions. Without a
    // screen, 96 is assumed.
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
    // A title bar and nothing else on it: no close, minimise or maximise buttons.
    Qt::WindowFlags flags =
        (layout.showInTaskbar ? Qt::Window : Qt::Tool) | Qt::MSWindowsFixedSizeDialogHint;
    // CustomizeWindowHint turns off the default title bar hints, so the title itself has to be
    // asked for again.
    if (!layout.controlBox) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    window_->setWindowFlags(flags);
    window_->setWindowTitle(QString::fromStdString(layout.caption));
    window_->setFixedSize(pixels(layout.clientWidth, dpi), pixels(layout.clientHeight, dpi));

    // Sized in advance because the widgets are created in another order than they are numbered.
    controls_.resize(layout.controls.size(), nullptr);
    // Frames first, so that the controls inside them have their parent.
    std::vector<std::size_t> order(layout.controls.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so each group keeps its layout order: button, frame, label become 1, 0, 2. A frame
    // inside another frame must therefore be listed after it, or its parent is still null when it
    // is created.
    std::stable_partition(order.begin(), order.end(), [&](std::size_t i) {
        return layout.controls[i].kind == ControlKind::Frame;
    });
    for (std::size_t i : order) {
        const auto& c = layout.controls[i];
        // A negative parent means the window itself. The Qt parent owns the widget, and at()
        // throws for a number outside the layout.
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
                                     // quiet_ is set while the list methods below change rows, so
                                     // only a choice made outside them is reported. Row -1 means
                                     // that no row is current.
                                     if (!quiet_ && row >= 0) onControl_(index);
                                 });
                // currentRowChanged stays silent when the current row is clicked again. A click on
                // a different row fires both signals and calls the handler twice.
                QObject::connect(list, &QListWidget::itemClicked, list,
                                 [this, index] { onControl_(index); });
                widget = list;
                break;
            }
            case ControlKind::Button: {
                auto* button = new QPushButton(text, parent);
                button->setAutoDefault(false);  // no default button: Enter presses the focused one
                QObject::connect(button, &QPushButton::clicked, button,
                                 [this, index] { onControl_(index); });
                widget = button;
                break;
            }
            case ControlKind::TextBox:
                widget = new QLineEdit(text, parent);
                break;
            case ControlKind::Frame:
                widget = new QGroupBox(text, parent);
                break;
            case ControlKind::Label: {
                auto* label = new QLabel(text, parent);
                label->setAlignment(alignment(c.align) | Qt::AlignTop);
                label->setTextFormat(Qt::PlainText);
                // A label that sizes itself must stay on one line, so that adjustSize() below
                // measures its full width; the others wrap within the width they are given.
                label->setWordWrap(!c.autoSize);
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, colour(c.colour));
                label->setPalette(palette);
                widget = label;
                break;
            }
            case ControlKind::Line: {
                auto* line = new QWidget(parent);
                QPalette palette = line->palette();
                palette.setColor(QPalette::Window, colour(c.colour));
                line->setPalette(palette);
                // A plain child widget does not paint its background by itself, and the line would
                // be invisible.
                line->setAutoFillBackground(true);
                widget = line;
                break;
            }
        }
        widget->setObjectName(QString::fromStdString(c.name));
        widget->setFont(fontFor(c.font));
        // The position is relative to the parent, so a control in a frame is placed from the
        // frame's corner.
        widget->setGeometry(pixels(c.rect.left, dpi), pixels(c.rect.top, dpi),
                            pixels(c.rect.width, dpi), pixels(c.rect.height, dpi));
        // The rectangle gives a line its place and length, while lineWidth, already in pixels,
        // replaces the height.
        if (c.kind == ControlKind::Line) widget->resize(widget->width(), c.lineWidth);
        // Comes after the text, font and geometry: the size is measured from the first two, and
        // setGeometry() would overwrite it.
        if (c.autoSize) widget->adjustSize();
        if (c.kind == ControlKind::Label || c.kind == ControlKind::Frame ||
            c.kind == ControlKind::Line) {
            // The tab order below skips the widgets with this policy.
            widget->setFocusPolicy(Qt::NoFocus);
        }
        controls_[i] = widget;
    }
    // Null for a negative number and for a control that is not a button, which WindowKeys accepts.
    // It reads controls_, so it can be used only after the loop above.
    auto button = [this](int index) {
        return index >= 0
                   ? qobject_cast<QPushButton*>(controls_.at(static_cast<std::size_t>(index)))
                   : nullptr;
    };
    window_->installEventFilter(new WindowKeys(window_.get(), button(layout.defaultButton),
                                               button(layout.cancelButton), !layout.controlBox));
    // Tab order as laid out.
    std::vector<const platform::ControlSpec*> tabs;
    // These point into layout.controls itself, not at copies, so that the subtraction below gives
    // back each control's number.
    for (const auto& c : layout.controls) tabs.push_back(&c);
    std::sort(tabs.begin(), tabs.end(), [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
    QWidget* previous = nullptr;
    for (const auto* c : tabs) {
        QWidget* widget = controls_[static_cast<std::size_t>(c - layout.controls.data())];
        if (widget->focusPolicy() == Qt::NoFocus) continue;
        // The order is built pair by pair: for A, B, C the calls are A to B, then B to C. A
        // skipped control must not become `previous`, or the chain would run through it.
        if (previous != nullptr) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    if (layout.centred && screen != nullptr) {
        const QRect area = screen->availableGeometry();
        // The available area leaves out panels. On a free area of 1920 by 1080 the centre is (959,
        // 539), so a 400 by 300 window goes to (759, 389).
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
}

QtWindow::~QtWindow() = default;

void QtWindow::show() {
    window_->show();
    // For a window that is already visible show() changes nothing; these two calls bring it
    // forward and ask for the focus.
    window_->raise();
    window_->activateWindow();
}

void QtWindow::hide() {
    window_->hide();
}

// Null when the control is not a list box. The list methods below use the result unchecked, so
// they must be given a list box's number.
QListWidget* QtWindow::list(int control) const {
    return qobject_cast<QListWidget*>(this->control(control));
}

std::string QtWindow::text(int control) const {
    QWidget* widget = this->control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    // List boxes and lines have no text of their own.
    return {};
}

void QtWindow::setText(int control, std::string_view text) {
    // A string_view need not end in a zero byte, so the length goes along; the bytes are read as
    // UTF-8.
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QWidget* widget = this->control(control);
    // At most one of these casts succeeds, and other kinds of control are left unchanged.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(value);
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) frame->setTitle(value);
    if (auto* button = qobject_cast<QPushButton*>(widget)) button->setText(value);
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(value);
}

bool QtWindow::enabled(int control) const {
    // This is the effective state: a control inside a disabled frame reports false even if it was
    // never disabled itself.
    return this->control(control)->isEnabled();
}

void QtWindow::setEnabled(int control, bool enabled) {
    this->control(control)->setEnabled(enabled);
}

void QtWindow::setFocus(int control) {
    this->control(control)->setFocus(Qt::OtherFocusReason);
}

void QtWindow::listInsert(int control, int row, std::string_view text) {
    // Keeps a change of the current row during the edit from being reported as a choice. The one
    // flag covers all lists of the window.
    quiet_ = true;
    list(control)->insertItem(row,
                              QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    quiet_ = false;
}

void QtWindow::listRemove(int control, int row) {
    quiet_ = true;
    QListWidget* rows = list(control);
    // takeItem() only detaches the item and leaves it to the caller to delete; for a row that does
    // not exist it returns null, and deleting that does nothing.
    delete rows->takeItem(row);
    // Qt may make a neighbour current when the current row goes. Both the current row and the
    // selection are cleared, so that listIndex() gives -1 until a row is chosen again.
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
    // The old rows go first, and any selection goes with them.
    list->clear();
    list->addItems(texts);  // one insertion of all rows into the model
    quiet_ = false;
}

int QtWindow::listIndex(int control) const {
    QListWidget* rows = list(control);
    // Qt keeps the current row apart from the selection, and a row can be current without being
    // selected. Only a selected one counts as chosen here.
    return rows->selectedItems().isEmpty() ? -1 : rows->currentRow();
}

void QtWindow::repaint(int control) {
    // update() only schedules the painting for when the event loop runs again, and several
    // requests before that may be merged into one.
    this->control(control)->update();
}

}  // namespace orvanto::qt
