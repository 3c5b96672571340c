#pragma once

class QWidget;

// Keyboard focus kept inside a part of a window (an open sheet): Tab and
// Shift+Tab walk the window's focus chain but stop only on controls inside
// `root`.
class FocusTrap {
public:
    // A visible, enabled control inside `root` that Tab may reach.
    static bool mayTakeFocus(const QWidget *root, const QWidget *w);
    // The first such control in focus-chain order, or nullptr.
    static QWidget *first(QWidget *root);
    // Moves the focus to the next (or previous) such control after the
    // current focus (from `root` when the focus is outside it). False when
    // `root` has none.
    static bool cycle(QWidget *root, bool next);
};
