#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class Router;

// A phone-layout screen: the app bar (back arrow, centred title, actions at
// the end) over the body. The back arrow closes the screen, or goes home
// when it is the only one.
class PageFrame : public QWidget {
    Q_OBJECT
public:
    PageFrame(const QString &title, Router *router, QWidget *parent = nullptr);

    QVBoxLayout *bodyLayout() const { return body_; }
    QToolButton *backButton() const { return back_; }
    QLabel *titleLabel() const { return title_; }
    // An icon button at the end of the app bar.
    QToolButton *addAction(const QIcon &icon, const QString &tip, const char *name);
    Router *router() const { return router_; }

    // Closes this screen (back).
    void goBack();

private:
    Router *router_;
    QHBoxLayout *bar_ = nullptr;
    QVBoxLayout *body_ = nullptr;
    QToolButton *back_ = nullptr;
    QLabel *title_ = nullptr;
    QWidget *endSpacer_ = nullptr;
};
