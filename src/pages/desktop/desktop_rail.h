#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QWidget>

enum class DesktopTab { chats, contacts, moments, settings };

// One icon of the rail: outlined when inactive, filled and white on an accent
// square when active, with a count badge or a red dot at its upper right.
class DesktopRailButton : public QAbstractButton {
    Q_OBJECT
public:
    DesktopRailButton(int outlined, int filled, const QString &tip, QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return active_; }
    // A count above 0 shows a badge ("99+" above 99); `dot` a red dot.
    void setBadge(int count, bool dot = false);
    int badgeCount() const { return count_; }
    bool showsDot() const { return dot_; }
    // What the badge reads, empty for none.
    QString badgeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _syncAccessible();

    int outlined_;
    int filled_;
    QString tip_;
    bool active_ = false;
    bool hovered_ = false;
    int count_ = 0;
    bool dot_ = false;
};

// The dark column on the left: the user's avatar, the tabs with their badges
// and, at the bottom, the new-instance button and settings.
class DesktopRail : public QWidget {
    Q_OBJECT
public:
    explicit DesktopRail(QWidget *parent = nullptr);

    void setTab(DesktopTab tab);
    void setProfile(const QString &avatarUrl, const QString &nickname);
    void setBadges(int unread, int friendRequests, bool newMoments);

    DesktopRailButton *button(DesktopTab tab) const;
    DesktopRailButton *newInstanceButton() const { return newInstance_; }
    // The avatar's placeholder letter ("U" without a nickname).
    QString avatarLetter() const;

Q_SIGNALS:
    void tabChosen(DesktopTab tab);
    void newInstanceRequested();
    // The avatar was clicked: the user's own profile.
    void profileRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<DesktopRailButton *> tabs_;
    DesktopRailButton *newInstance_ = nullptr;
    QWidget *avatar_ = nullptr;
    QString avatarUrl_;
    QString nickname_;
    QImage picture_;
    quint64 request_ = 0;
    friend class RailAvatar;
};
