#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

namespace tovi_test {

// The controls in `root` (shown ones, or all with `shownOnly` false) that a
// screen reader could not name, by object name or class.
inline QStringList unnamedControls(QWidget *root, bool shownOnly = true) {
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                             qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                             qobject_cast<QAbstractItemView *>(w);
        if (!control || (shownOnly && !w->isVisibleTo(root)) || w->inherits("QComboBoxListView") ||
            w->parentWidget()->inherits("QComboBoxPrivateContainer") ||
            qobject_cast<QLineEdit *>(w->parentWidget())) {
            continue;
        }
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) {
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                              : w->objectName());
        }
    }
    return out;
}

}  // namespace tovi_test
