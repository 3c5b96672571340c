#pragma once

#include <QWidget>

class QToolButton;

// What a location without a screen shows: the title "Not found" and, centred,
// "No route: " followed by the location that failed (path and query).
class NotFoundPage : public QWidget {
    Q_OBJECT
public:
    explicit NotFoundPage(const QString &location, QWidget *parent = nullptr);

    // Shown when the page lies over another screen that it can go back to.
    void setBackVisible(bool visible);

Q_SIGNALS:
    void backRequested();

private:
    QToolButton *back_ = nullptr;
};
