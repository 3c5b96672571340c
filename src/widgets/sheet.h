#pragma once

#include <QDialog>
#include <QPointer>
#include <QSize>

class QLabel;
class QToolButton;
class SheetBackdrop;

// A dialog shown inside its window: the window dims and the dialog sits on it
// as a centred rounded card with one title (the window title) and one close
// button. Esc, the close button and a click on the dimmed area reject it; Tab
// stays inside while it is open, and the focus goes back where it was when it
// closes. Opened without a shown window to sit in (no parent, or a hidden one),
// it is a frameless window of its own with the same card.
//
// Subclasses put their content into body() and are opened as any QDialog
// (open(), show()); accepted, rejected and finished work as usual.
class Sheet : public QDialog {
    Q_OBJECT
public:
    explicit Sheet(QWidget *parent = nullptr);
    ~Sheet() override;

    QWidget *body() const { return body_; }
    QLabel *titleLabel() const { return title_; }
    QToolButton *closeButton() const { return close_; }

    void setVisible(bool visible) override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class SheetBackdrop;
    void _embed(QWidget *window);
    void _place();
    void _focusInside();
    void _onFocusChanged(QWidget *old, QWidget *now);

    QLabel *title_ = nullptr;
    QToolButton *close_ = nullptr;
    QWidget *body_ = nullptr;
    QPointer<SheetBackdrop> backdrop_;
    QPointer<QWidget> returnFocus_;
    QMetaObject::Connection focusGuard_;
    QSize preferred_;  // the size the dialog asked for before it was embedded
    bool placing_ = false;
};
