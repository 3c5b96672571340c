#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class ChatFind;
class ChatFindBar;
class ChatHeaderAvatar;
class ChatJumpLine;
class ChatJumpPicker;
class DesktopChatArea;
class DesktopComposer;
class MessageFlash;
class MessageActionsController;
class ProgressRing;
class QLabel;
class QShortcut;
class QStackedWidget;
class QToolButton;
class TimelineView;

// The right-hand column of the desktop window for one conversation: header,
// timeline, typing line, the composer's slot and the settings side panel's
// slot. It draws a DesktopChatArea and hands user actions back to it.
class DesktopChatAreaView : public QWidget {
    Q_OBJECT
public:
    explicit DesktopChatAreaView(DesktopChatArea *area, QWidget *parent = nullptr);
    ~DesktopChatAreaView() override;

    DesktopChatArea *area() const { return area_; }
    TimelineView *timeline() const { return timeline_; }
    // Where the composer (or the selection bar) goes, and the settings panel.
    QWidget *composerSlot() const { return composerSlot_; }
    QWidget *sidePanelSlot() const { return sidePanel_; }
    DesktopComposer *composer() const { return composer_; }
    MessageActionsController *actions() const { return actions_; }
    QLabel *titleLabel() const { return title_; }
    QLabel *subtitleLabel() const { return subtitle_; }
    QLabel *typingLabel() const { return typingLine_; }
    QToolButton *settingsButton() const { return settings_; }
    QToolButton *closeButton() const { return close_; }
    // "语音通话", in one-to-one chats only.
    QToolButton *callButton() const { return call_; }
    // Opens the chat at a message: scrolled to it (paging back as far as
    // needed) and marked for a moment.
    void showMessage(const QString &messageId);
    // Find in this chat (Ctrl+F): the bar over the timeline, with `text` when
    // given; `preferId` is the match to start at. An open settings panel closes.
    void openFind(const QString &text = {}, const QString &preferId = {});
    ChatFindBar *findBar() const { return findBar_; }
    ChatFind *find() const { return find_; }
    MessageFlash *flash() const { return flash_; }
    // Jumping far back: the calendar popup (from the find bar's calendar
    // button), a jump to a day or to the first message, and the progress
    // line with 取消 while it pages.
    void openJumpPicker();
    void jumpTo(std::optional<qint64> dayStartMs);
    ChatJumpPicker *jumpPicker() const { return picker_; }
    ChatJumpLine *jumpLine() const { return jumpLine_; }
    // The call screen's route for this chat's peer: "/call/" + id + "?name=" + name.
    QString callLocation() const;
    // The header picture's placeholder: its letter and colour.
    QString avatarLetter() const;
    QColor avatarFill() const;

Q_SIGNALS:
    // The call button was pressed; whoever holds the router pushes `location`.
    void callRequested(const QString &location);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _syncVisibility();
    void _syncHeader();
    void _syncMessages();
    void _syncState();
    void _syncTyping();

    QPointer<DesktopChatArea> area_;
    ChatHeaderAvatar *avatar_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    QToolButton *settings_ = nullptr;
    QToolButton *call_ = nullptr;
    QToolButton *close_ = nullptr;
    QStackedWidget *body_ = nullptr;
    ProgressRing *spinner_ = nullptr;
    TimelineView *timeline_ = nullptr;
    QLabel *typingLine_ = nullptr;
    QWidget *composerSlot_ = nullptr;
    QWidget *sidePanel_ = nullptr;
    DesktopComposer *composer_ = nullptr;
    MessageActionsController *actions_ = nullptr;
    bool dividerLater_ = false;
    ChatFind *find_ = nullptr;
    ChatFindBar *findBar_ = nullptr;
    MessageFlash *flash_ = nullptr;
    QString pendingShow_;  // shown once the chat's first page is in
    ChatJumpPicker *picker_ = nullptr;
    ChatJumpLine *jumpLine_ = nullptr;
    QShortcut *jumpEsc_ = nullptr;
};
