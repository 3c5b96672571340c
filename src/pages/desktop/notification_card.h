#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;

struct NotifTimings {
    int cardMs = 4000;  // how long a card stays
    int fadeMs = 200;   // fade-in
};

// One in-window card: dark, rounded, an accent stripe, the title and one line
// of body, and a × that only closes it. A click elsewhere runs its tap action.
class NotificationCard : public QWidget {
    Q_OBJECT
public:
    NotificationCard(qint64 id, const QString &title, const QString &body, QWidget *parent);

    qint64 id() const { return id_; }
    QString title() const { return title_; }
    QString body() const { return body_; }
    QToolButton *closeButton() const { return close_; }

Q_SIGNALS:
    void tapped();
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qint64 id_;
    QString title_;
    QString body_;
    QLabel *bodyLabel_ = nullptr;
    QToolButton *close_ = nullptr;
};

// The cards floating over a window's top right corner, oldest first, the
// newest lowest. Each goes away after NotifTimings::cardMs.
class DesktopNotifOverlay : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifOverlay(QWidget *host);

    static NotifTimings &timings();
    // The overlay of the nearest enclosing shell.
    static DesktopNotifOverlay *of(QWidget *w);

    // Returns the card's id (now in ms; cards of one millisecond share it).
    qint64 show(const QString &body, std::function<void()> onTap, const QString &title);
    void dismiss(qint64 id);
    QList<NotificationCard *> cards() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _layout();

    QPointer<QWidget> host_;
    QList<QPointer<NotificationCard>> cards_;
};
