#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class Router;

// The bar over the phone moments screens: "返回", the title, and the screen's
// own action on the right.
class MomentsTitleBar : public QWidget {
    Q_OBJECT
public:
    MomentsTitleBar(const QString &title, Router *router, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setAction(QWidget *action);
    QToolButton *backButton() const { return back_; }

private:
    QLabel *title_;
    QToolButton *back_;
    QWidget *spacer_;
};
