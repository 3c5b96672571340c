#include "widgets/focus_trap.h"

#include <QApplication>
#include <QWidget>

bool FocusTrap::mayTakeFocus(const QWidget *root, const QWidget *w) {
    return w && w != root && root->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

QWidget *FocusTrap::first(QWidget *root) {
    for (QWidget *w = root->nextInFocusChain(); w != root; w = w->nextInFocusChain()) {
        if (mayTakeFocus(root, w)) {
            return w;
        }
    }
    return nullptr;
}

bool FocusTrap::cycle(QWidget *root, bool next) {
    QWidget *from = QApplication::focusWidget();
    if (!from || !root->isAncestorOf(from)) {
        from = root;
    }
    QWidget *w = from;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == from) {
            return mayTakeFocus(root, w);
        }
        if (mayTakeFocus(root, w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}
