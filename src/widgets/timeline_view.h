#pragma once

#include "widgets/message_layout.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <memory>
#include <vector>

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

    explicit TimelineView(QWidget *parent = nullptr);
    ~TimelineView() override;

    // Messages newest first. Layouts of unchanged messages are kept.
    void setItems(const QList<BubbleInput> &newestFirst);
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
        int msg = -1;  // index into order_ (newest first); the day's first for a separator
    };

    void _rebuildRows();
    void _updateRange();
    int _contentHeight() const { return tops_.empty() ? 0 : tops_.back(); }
    int _offsetY() const;  // content y of viewport y 0, negated
    int _rowAt(int contentY) const;
    int _rowOfMessage(int msgIndex) const;
    MessageLayout *_layoutAt(const QPoint &vp, QPoint *local) const;
    void _paintDivider(QPainter &p, const QRect &r) const;
    void _paintDaySeparator(QPainter &p, const QRect &r, int msg) const;
    // Whether message `msg` opens a new day after the older one above it.
    bool _startsDay(int msg) const;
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

    QList<BubbleInput> inputs_;
    std::vector<MessageLayout *> order_;  // newest first
    QHash<QString, std::shared_ptr<MessageLayout>> layouts_;
    std::vector<Row> rows_;  // top to bottom
    std::vector<int> tops_;  // running heights, rows_.size() + 1 entries
    QHash<const MessageLayout *, int> rowOf_;
    int divider_ = -1;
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
