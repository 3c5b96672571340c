#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class TimelineView;

// A soft accent band laid over one message of a timeline that fades out: it
// shows where a search result or a jump landed. It waits until the message is
// on screen (it may arrive with an older page) and lets every click through.
class MessageFlash : public QWidget {
    Q_OBJECT
public:
    explicit MessageFlash(TimelineView *timeline);

    void flash(const QString &messageId);
    QString messageId() const { return id_; }
    // Whether the band is showing now.
    bool showing() const { return anim_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _follow();

    QPointer<TimelineView> timeline_;
    QString id_;
    QRect rect_;
    QVariantAnimation anim_;
    qreal opacity_ = 0;
};
