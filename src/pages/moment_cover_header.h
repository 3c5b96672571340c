#pragma once

#include <QImage>
#include <QWidget>

class Avatar;
class ProgressRing;
class QToolButton;

// The top of a user's moments page: the cover picture (or a blue-grey
// gradient), darkened towards the bottom, with the nickname and avatar at the
// lower right. On one's own page a click changes the cover, and two buttons
// show the reminders and open the composer.
class MomentCoverHeader : public QWidget {
    Q_OBJECT
public:
    MomentCoverHeader(bool mine, QWidget *parent = nullptr);

    void setProfile(const QString &coverUrl, const QString &nickname, const QString &avatarUrl);
    void setUploading(bool uploading);
    bool isMine() const { return mine_; }
    QString coverUrl() const { return coverUrl_; }
    QToolButton *remindersButton() const { return reminders_; }
    QToolButton *composeButton() const { return compose_; }

Q_SIGNALS:
    void changeCoverRequested();
    void remindersRequested();
    void composeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool mine_;
    QString coverUrl_;
    QString nickname_;
    QImage cover_;
    bool coverFailed_ = false;
    Avatar *avatar_;
    ProgressRing *ring_;
    QToolButton *reminders_ = nullptr;
    QToolButton *compose_ = nullptr;
    quint64 request_ = 0;
};
