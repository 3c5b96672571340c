#pragma once

#include "models/message.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class ChatInput;
class ConversationState;
class DesktopChatArea;
class EmojiPanel;
class QHBoxLayout;
class MentionPicker;
class PastedImagesStrip;
class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
class QToolButton;
class QuoteBar;
class UploadControl;
class VoiceRecordBar;
class VoiceRecording;

struct ComposerTimings {
    std::chrono::milliseconds typingDebounce{600};  // quiet time before "typing" goes out
};

// The lower part of the open chat: the input with its keyboard and paste
// rules, the toolbar, @-mentions, the quote bar, pasted pictures, and the
// pipelines that send text, pictures, files, stickers and cards.
class DesktopComposer : public QWidget {
    Q_OBJECT
public:
    DesktopComposer(DesktopChatArea *area, ConversationState *convState, QWidget *parent = nullptr);
    ~DesktopComposer() override;

    ChatInput *input() const { return input_; }
    MentionPicker *mentionPicker() const { return mention_; }
    QuoteBar *quoteBar() const { return quoteBar_; }
    PastedImagesStrip *pastedStrip() const { return strip_; }
    QToolButton *emojiButton() const { return emojiBtn_; }
    QToolButton *fileButton() const { return fileBtn_; }
    QToolButton *cardButton() const { return cardBtn_; }
    QToolButton *voiceButton() const { return voiceBtn_; }
    VoiceRecordBar *voiceBar() const { return voiceBar_; }
    VoiceRecording *voiceRecording() const { return voice_; }
    // The row of tools above the input (for tools added later).
    QHBoxLayout *toolbar() const { return toolbar_; }
    QPushButton *sendButton() const { return sendBtn_; }
    EmojiPanel *emojiPanel() const { return emoji_; }
    QWidget *uploadBar() const { return uploadBar_; }
    QProgressBar *uploadProgress() const { return uploadProgress_; }
    QPushButton *uploadCancel() const { return uploadCancel_; }

    bool emojiOpen() const { return emojiOpen_; }
    void setEmojiOpen(bool open);
    const std::optional<Message> &replyTarget() const { return replyTarget_; }
    void setReplyTarget(const std::optional<Message> &m);
    const QList<QByteArray> &pastedImages() const { return pastedImages_; }
    bool mentionOpen() const { return mentionOpen_; }
    QString mentionQuery() const { return mentionQuery_; }
    QStringList mentionIds() const { return mentionIds_; }
    int uploadsRunning() const { return uploadsRunning_; }

    // The sending operations (public so that the chat and tests can run them).
    QCoro::Task<> sendText();
    QCoro::Task<> flushPastedImages(QString caption);
    // Uploads one file as "image" (by extension) or "file" and sends it.
    QCoro::Task<> sendFile(QString path);
    QCoro::Task<> sendSticker(QString url);
    QCoro::Task<> sendCard(QJsonObject candidate);
    // The record button: asks for the microphone, then shows the record bar.
    QCoro::Task<> startVoice();
    // The bar's "发送": stops, and sends the clip when it lasted a second or more.
    QCoro::Task<> finishVoice();
    void cancelVoice();
    void pickAndSendFile();
    QCoro::Task<> pickAndSendCard();
    // The Ctrl/Meta+V flow over the given clipboard contents.
    void paste(const QMimeData *data);
    // Files dropped onto the chat go through the picker's pipeline.
    void sendDropped(const QList<QUrl> &urls);
    void insertMention(const QString &userId, const QString &nickname);
    void insertEmoji(const QString &emoji);
    void handleBackspace();
    void saveDraft();
    // Lets files be dropped anywhere on `target` (the chat view).
    void acceptDropsOn(QWidget *target);

    // "image" for the picker's picture extensions (".bmp" is a file there).
    static QString kindForPickedFile(const QString &fileName);
    // Picture files among pasted ones (".bmp", ".heif" count here).
    static bool isPastablePicture(const QString &fileName);
    // Local files named by text/uri-list or x-special/gnome-copied-files.
    static QStringList clipboardFiles(const QMimeData *data);

    ComposerTimings &timings() { return timings_; }
    // Replaces the file dialog (tests).
    std::function<QString()> pickFileForTests;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onTextChanged();
    void _checkMention();
    void _closeMention();
    void _syncPasted();
    void _syncQuote();
    void _sendTyping();
    void _afterNextFrame(std::function<void()> fn);
    QString _target() const;
    bool _open() const;
    void _notice(const QString &text);
    void _uploadStarted(UploadControl *control, const QString &name);
    void _uploadFinished(UploadControl *control);
    void _showVoiceBar(bool on);

    QPointer<DesktopChatArea> area_;
    QPointer<ConversationState> convState_;
    ChatInput *input_ = nullptr;
    MentionPicker *mention_ = nullptr;
    QuoteBar *quoteBar_ = nullptr;
    PastedImagesStrip *strip_ = nullptr;
    QWidget *emojiRow_ = nullptr;
    EmojiPanel *emoji_ = nullptr;
    QHBoxLayout *toolbar_ = nullptr;
    QToolButton *emojiBtn_ = nullptr;
    QToolButton *fileBtn_ = nullptr;
    QToolButton *cardBtn_ = nullptr;
    QToolButton *voiceBtn_ = nullptr;
    VoiceRecordBar *voiceBar_ = nullptr;
    VoiceRecording *voice_ = nullptr;
    QWidget *inputArea_ = nullptr;  // the input and the send button, hidden while recording
    QPushButton *sendBtn_ = nullptr;
    QWidget *uploadBar_ = nullptr;
    QLabel *uploadLabel_ = nullptr;
    QProgressBar *uploadProgress_ = nullptr;
    QPushButton *uploadCancel_ = nullptr;
    QList<QPointer<UploadControl>> uploads_;

    bool emojiOpen_ = false;
    std::optional<Message> replyTarget_;
    QList<QByteArray> pastedImages_;
    bool mentionOpen_ = false;
    QString mentionQuery_;
    int mentionStart_ = -1;
    QStringList mentionIds_;
    QTimer typingDebounce_;
    int uploadsRunning_ = 0;
    bool draftSaved_ = false;
    QString draftGroupId_;
    QString draftPeerId_;
    ComposerTimings timings_;
};
