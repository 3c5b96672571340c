#pragma once

#include "models/conversation_item.h"
#include "models/message.h"
#include "widgets/phone_chat_input.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class ActionSheet;
class AuthState;
class ConversationState;
class DesktopChatArea;
class EmojiPanel;
class MentionPicker;
class MorePanel;
class PhoneForwardSheet;
class PhoneReadersSheet;
class QLabel;
class QPushButton;
class QToolButton;
class QuoteBar;
class RecordOverlay;
class Router;
class TimelineView;
class VoiceRecording;
struct RouteMatch;
namespace ws {
struct GroupUpdated;
}

// "/chat/:id", the phone layout of one conversation: a title bar, the
// messages filling the screen, and at the bottom the hold-to-talk composer
// with the emoji panel and the more panel. The messages, paging, events,
// read reports and sending are the desktop chat's own (DesktopChatArea and
// its session); this page draws them at phone size.
class ChatPage : public QWidget {
    Q_OBJECT
public:
    // What the page asks of the platform, replaceable by tests.
    struct Hooks {
        // Pictures chosen from the gallery (their paths), empty when none.
        std::function<QCoro::Task<QStringList>(QPointer<QWidget> parent)> pickPictures;
    };
    static Hooks &hooks();
    static void resetHooks();

    // The conversation a route names: "id" is the key; "name", "kind",
    // "peer" and "group" from the query, the ids taken from the key when absent.
    static ConversationItem itemFor(const RouteMatch &match);

    ChatPage(ConversationItem item, Router *router, ConversationState *conversations,
             AuthState *auth, QWidget *parent = nullptr);
    ~ChatPage() override;

    DesktopChatArea *area() const { return area_; }
    TimelineView *timeline() const { return timeline_; }
    PhoneChatInput *input() const { return input_; }
    MorePanel *morePanel() const { return more_; }
    EmojiPanel *emojiPanel() const { return emoji_; }
    RecordOverlay *overlay() const { return overlay_; }
    QLabel *titleLabel() const { return title_; }
    QLabel *presenceLabel() const { return presence_; }
    QLabel *mutedLabel() const { return muted_; }
    QToolButton *infoButton() const { return info_; }
    PhoneChatInput::Panel panel() const { return panel_; }
    bool muteAll() const { return muteAll_; }
    int myRole() const { return myRole_; }
    // Where "…" leads: "/group-info/<group>" or "/chat-info/<key>?peer=<peer>".
    QString infoLocation() const;
    // Whether a voice clip is being recorded, finished or sent just now.
    bool voiceBusy() const { return voiceBusy_; }

    // The same panel again closes it; another replaces it.
    void togglePanel(PhoneChatInput::Panel panel);
    QCoro::Task<> sendPictures(QStringList paths);

    // How long a press on a message lasts before its menu opens.
    static constexpr int kLongPressMs = 500;
    static constexpr int kLongPressSlop = 8;  // pixels the finger may wander
    static constexpr int kMentionListMaxHeight = 180;

    // The long-press sheet of a message (nullptr when it has none) and
    // what its rows do.
    ActionSheet *showMessageMenu(const QString &messageId);
    QCoro::Task<> runAction(QString value, QString messageId);

    // The message being answered: the quote bar shows it and the next text carries it.
    const std::optional<Message> &replyTarget() const { return replyTarget_; }
    void setReplyTarget(const std::optional<Message> &m);
    // The quoted message's id for a picture, sticker, clip or card about to
    // go out (empty when none); the quote is used up.
    QString takeReplyId();
    QuoteBar *quoteBar() const { return quote_; }
    MentionPicker *mentionPicker() const { return mention_; }
    QStringList mentionIds() const { return mentionIds_; }
    void chooseMention(const QString &userId, const QString &nickname);

    // Multi-select: the title bar counts the chosen messages, a bar with
    // "转发" and "删除" takes the composer's place.
    bool selecting() const { return selecting_; }
    QSet<QString> selectedIds() const { return selected_; }
    void setSelecting(bool on, const QSet<QString> &ids = {});
    void toggleSelected(const QString &id, bool selected);
    QWidget *selectionBar() const { return selectBar_; }
    QPushButton *selectionForward() const { return selForward_; }
    QPushButton *selectionDelete() const { return selDelete_; }
    QToolButton *selectionClose() const { return selClose_; }
    QCoro::Task<> deleteSelected();

    // Forwarding: the sheet of other conversations, then the copies and
    // the summary notice. nullptr (and a notice) when there is nowhere to send.
    PhoneForwardSheet *forwardMessages(QList<Message> messages);
    QCoro::Task<> executeForward(QList<Message> messages, QList<ConversationItem> targets);
    PhoneReadersSheet *showReaders(const QString &messageId);
    QCoro::Task<> saveImage(QString mediaUrl);

Q_SIGNALS:
    // A voice clip went all the way (sent, refused or dropped).
    void voiceFinished();
    // A menu action, a forward or a deletion of the selection has finished.
    void actionFinished(const QString &value);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _buildTitleBar(QWidget *bar);
    void _buildSelectionBar();
    void _syncSelection();
    void _checkMention();
    void _closeMention();
    void _onLongPress();
    std::optional<Message> _find(const QString &id) const;
    QList<struct MoreAction> _moreActions();
    void _syncHeader();
    void _syncComposer();
    void _push(const QString &location);
    void _notice(const QString &text, int ms = -1);
    void _onGroupUpdated(const ws::GroupUpdated &e);
    QCoro::Task<> _loadGroup();
    QCoro::Task<> _beginVoice();
    QCoro::Task<> _endVoice(bool cancelled);
    QCoro::Task<> _sendVoiceClip();
    QCoro::Task<> _pickAndSendCard();

    QPointer<Router> router_;
    QPointer<ConversationState> conversations_;
    DesktopChatArea *area_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *presence_ = nullptr;
    QToolButton *back_ = nullptr;
    QToolButton *info_ = nullptr;
    QToolButton *selClose_ = nullptr;
    QLabel *selTitle_ = nullptr;
    TimelineView *timeline_ = nullptr;
    MentionPicker *mention_ = nullptr;
    QuoteBar *quote_ = nullptr;
    QWidget *selectBar_ = nullptr;
    QPushButton *selForward_ = nullptr;
    QPushButton *selDelete_ = nullptr;
    QLabel *typing_ = nullptr;
    QLabel *muted_ = nullptr;
    PhoneChatInput *input_ = nullptr;
    EmojiPanel *emoji_ = nullptr;
    MorePanel *more_ = nullptr;
    RecordOverlay *overlay_ = nullptr;
    VoiceRecording *voice_ = nullptr;
    PhoneChatInput::Panel panel_ = PhoneChatInput::Panel::none;
    bool muteAll_ = false;
    int myRole_ = 0;
    bool voiceStarting_ = false;
    std::optional<bool> voiceEndPending_;
    bool voiceBusy_ = false;
    std::optional<Message> replyTarget_;
    QStringList mentionIds_;
    int mentionStart_ = -1;
    bool selecting_ = false;
    QSet<QString> selected_;
    QTimer longPress_;
    QPoint pressPos_;
    QString pressId_;
    bool longPressed_ = false;
};
