#pragma once

#include "widgets/message_layout.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <deque>
#include <memory>

class QPropertyAnimation;
class QAbstractButton;
class VoicePlayer;
class DownloadControl;

// The chat timeline: newest message at the bottom, only the visible rows are
// painted (binary search over the running heights), each message one cached
// MessageLayout. Rows are anchored by message id, so that a page of older
// messages or a new one does not move what the user is reading.
class TimelineView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Distances of the scroll rules, in pixels.
    static constexpr int kAtBottomPx = 200;
    static constexpr int kNearBottomPx = 300;
    static constexpr int kNearTopPx = 100;

    // Messages further apart than this get a time divider between them (phone).
    static constexpr qint64 kTimeDividerGapMs = 300000;

    explicit TimelineView(QWidget *parent = nullptr);
    ~TimelineView() override;

    // The phone's timeline: phone bubbles, a time divider above the oldest
    // message and wherever two are more than five minutes apart instead of
    // the day labels, and voice clips that stop (back to the start) when
    // tapped while playing. Set before the first messages.
    void setPhone(bool on);
    bool phone() const { return phone_; }

    // Messages newest first. Layouts of unchanged messages are kept.
    void setItems(const QList<BubbleInput> &newestFirst);
    // Messages newer than all shown (newest first), added at the bottom, and
    // a page older than all shown (newest first), added at the top: both touch
    // only the new rows, and what the user is reading stays where it is.
    void addNewer(const QList<BubbleInput> &newestFirst);
    void addOlder(const QList<BubbleInput> &newestFirst);
    // New data for messages already shown (by id); unknown ids are ignored.
    void updateItems(const QList<BubbleInput> &changed);
    // Whether a view at the bottom stays at the bottom as rows come; off
    // while newer messages than the shown ones are still to come back.
    void setFollowsNewest(bool on) { followNewest_ = on; }
    // Takes the `n` newest (or oldest) messages away, keeping what the user reads in place.
    void dropNewest(int n);
    void dropOldest(int n);
    int count() const { return int(order_.size()); }
    // The divider stands above message `index` (newer ones below it); -1: none.
    void setDividerIndex(int index);
    int dividerIndex() const { return divider_; }
    // The day labels standing above messages, top to bottom: each names the
    // day of the message below it, between two messages of different days.
    QStringList daySeparators() const;
    // The slot above the oldest message: shown while `hasMore`, spinning while `loading`.
    void setTopSlot(bool hasMore, bool loading);
    void setSelecting(bool on);
    void setSelectedIds(const QSet<QString> &ids);
    void setUnseenCount(int n);
    int unseenCount() const { return unseen_; }

    int distanceFromBottom() const;
    int distanceFromTop() const;
    bool jumpButtonVisible() const;
    QString badgeText() const;
    QAbstractButton *jumpButton() const;

    // Scrolls to the newest end; animated over `ms` (0: at once).
    void scrollToBottom(int ms = 0);
    // The message's row when it exists, in viewport coordinates.
    QRect rectOf(const QString &id) const;
    QRect rectOfIndex(int index) const;
    bool hasAnchor(const QString &id) const { return layouts_.contains(id); }
    bool isOnScreen(const QString &id) const;
    // Centres the message in the view, animated over `ms`.
    void scrollToMessage(const QString &id, int ms);
    // Puts the message's row at the top of the view, at once.
    void scrollMessageToTop(const QString &id);
    // Jumps to the share `index / count` of the scroll range (animated).
    void scrollToFraction(int index, int count, int ms);
    bool animating() const;
    MessageLayout *layoutOf(const QString &id) const;
    int messageIndexAt(const QPoint &viewportPos) const;

    // Text selection in one message; copies it (Ctrl+C).
    QString selectedText() const;
    void copySelection() const;
    // Screen-reader text of the message at `index` (newest first).
    QString accessibleTextAt(int index) const;
    // The id of the message at `index` (newest first) and back; -1: not shown.
    QString messageIdAt(int index) const;
    int indexOfMessage(const QString &id) const;
    VoicePlayer *voicePlayerOf(const QString &id) const;
    // The message the keyboard works on (Up/Down move it, Enter acts, the
    // menu key opens the menu); -1 when none.
    int focusedIndex() const;
    void setFocusedIndex(int index);
    // Full relayout (scale or theme changed).
    void relayoutAll();

Q_SIGNALS:
    void scrolled();
    void jumpClicked();
    void linkActivated(const QString &address);
    void quoteClicked(const QString &id);
    void avatarClicked(const QString &userId);
    void cardClicked(const QString &userId);
    void imageClicked(const QString &url);
    void readersRequested(const QString &messageId, qint64 readCount);
    void retryRequested(const QString &clientMsgId);
    void contextMenuRequested(const QString &messageId, const QPoint &globalPos);
    void selectionToggled(const QString &messageId, bool selected);
    void fileDownloadFailed(const QString &reason);
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        enum Type { TopSlot, Divider, DaySeparator, Msg } type;
        MessageLayout *layout = nullptr;  // the message; the day's first for a separator
    };
    // Where a message stands: its index newest first and its row, each kept
    // as a key that stays valid while rows are added at either end.
    struct Place {
        qint64 order = 0;  // index = order + orderBase_
        qint64 row = 0;    // index = row + rowBase_
    };
    // What the user is reading: a message and its distance from the view's top.
    struct Anchor {
        bool stick = false;
        QString id;
        int delta = 0;
    };

    static constexpr int kUnknownDivider = -2;

    void _rebuildRows();
    void _updateRange();
    Anchor _anchor() const;
    void _restore(const Anchor &a);
    int _rowHeight(const Row &row);
    void _pushBottom(const Row &row);
    void _pushTop(const Row &row);
    void _popTop();
    void _popBottom();
    void _forget(MessageLayout *l);
    QList<BubbleInput> _shownInputs() const;
    void _announce(const QStringList &added, const QStringList &removed);
    int _top(qsizetype row) const { return tops_[size_t(row)] + topShift_; }
    int _contentHeight() const { return tops_.back() + topShift_; }
    int _rowIndex(const MessageLayout *l) const;
    int _orderIndex(const MessageLayout *l) const;
    int _offsetY() const;  // content y of viewport y 0, negated
    int _rowAt(int contentY) const;
    int _rowOfMessage(int msgIndex) const;
    MessageLayout *_layoutAt(const QPoint &vp, QPoint *local) const;
    void _paintDivider(QPainter &p, const QRect &r) const;
    void _paintDaySeparator(QPainter &p, const QRect &r, const MessageLayout *first) const;
    // Whether message `msg` opens a new day after the older one above it
    // (phone: a new stretch of time, and the oldest one).
    bool _startsDay(int msg) const;
    bool _startsDay(const MessageLayout *newer, const MessageLayout *older) const;
    QString _separatorText(const MessageLayout *first) const;
    std::shared_ptr<MessageLayout> _make(const BubbleInput &in) const;
    void _paintTopSlot(QPainter &p, const QRect &r) const;
    void _requestImage(MessageLayout *l);
    const QImage *_picture(const QString &url);
    void _releaseFarMedia(int firstRow, int lastRow);
    void _animateTo(int value, int ms);
    void _placeJumpButton();
    void _syncJumpButton();
    void _activate(const BubbleHitResult &hit, MessageLayout *l);
    void _toggleVoice(MessageLayout *l);
    void _downloadFile(MessageLayout *l);
    void _clearTextSelection();
    void _activateFocused();

    std::deque<MessageLayout *> order_;  // newest first
    qint64 orderBase_ = 0;
    QHash<QString, std::shared_ptr<MessageLayout>> layouts_;
    std::deque<Row> rows_;  // top to bottom
    qint64 rowBase_ = 0;
    // Running heights, rows_.size() + 1 entries, each stored less topShift_:
    // rows added at the top move every row below by one addition.
    std::deque<int> tops_{0};
    int topShift_ = 0;
    QHash<const MessageLayout *, Place> place_;
    bool phone_ = false;
    bool followNewest_ = true;
    int divider_ = -1;  // kUnknownDivider: rows changed under it, rebuilt when set
    bool hasMore_ = false;
    bool loading_ = false;
    bool selecting_ = false;
    QSet<QString> selected_;
    int unseen_ = 0;
    int layoutWidth_ = -1;

    QHash<QString, QImage> pictures_;
    QSet<QString> picturesRequested_;
    QSet<QString> picturesAllowed_;      // addresses outside our media the user clicked to load
    QSet<const MessageLayout *> heavy_;  // holding a picture or a text layout

    QHash<QString, VoicePlayer *> voices_;
    QHash<QString, DownloadControl *> downloads_;

    // Text selection.
    QString selId_;
    int selAnchor_ = -1;
    int selPos_ = -1;
    bool dragging_ = false;
    QPoint pressPos_;
    BubbleHitResult pressHit_;
    QString pressId_;
    QString focusedId_;

    QPropertyAnimation *anim_ = nullptr;
    QAbstractButton *jump_ = nullptr;
    QTimer spinTimer_;
    int spinAngle_ = 0;
    mutable bool wantSpin_ = false;
};
