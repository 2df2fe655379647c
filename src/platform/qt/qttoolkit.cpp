// SPDX-License-Identifier: MIT
#include "platform/qt/qttoolkit.h"

#include "platform/menutext.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>

namespace orvanto::qt {

QString literalMenuText(const std::string& caption) {
    return QString::fromStdString(platform::literalMenuCaption(caption));
}

QtToolkit::QtToolkit() = default;
QtToolkit::~QtToolkit() = default;

int QtToolkit::popupMenu(const std::vector<platform::MenuItem>& items) {
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        menu_->setObjectName(QStringLiteral("menupop"));
        menu_->setTitle(QStringLiteral("menupop"));
    }
    auto actions = menu_->actions();
    for (auto i = static_cast<qsizetype>(items.size()); i < actions.size(); ++i) {
        menu_->removeAction(actions[i]);
        delete actions[i];
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* action = static_cast<qsizetype>(i) < actions.size()
                              ? actions[static_cast<qsizetype>(i)]
                              : menu_->addAction(QString());
        action->setData(static_cast<int>(i));
        const QString text = literalMenuText(items[i].caption);
        if (action->text() != text) action->setText(text);
        action->setVisible(items[i].visible);
    }
    QAction* chosen = menu_->exec(QCursor::pos());
    return chosen != nullptr ? chosen->data().toInt() : -1;
}

void QtToolkit::messageBox(const std::string& text, const std::string& title,
                           platform::MessageStyle style) {
    QMessageBox box(
        style == platform::MessageStyle::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
        title.empty() ? QApplication::applicationName() : QString::fromStdString(title),
        QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtToolkit::endProcess() {
    QCoreApplication::exit(0);
}

}  // namespace orvanto::qt
