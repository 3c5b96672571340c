#pragma once

// One message of the chat timeline as a painted element: it measures itself
// for a width, caches that geometry until the width, the multi-select mode,
// the scale or the theme change, paints itself and answers what lies under a
// point. Widget-free so that thousands of them cost little.

#include "models/card_record.h"
#include "models/message.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>

class QPainter;

// What the chat prepares for one message.
struct BubbleInput {
    Message message;
    bool isGroup = false;
    bool isMine = false;
    QString senderName;
    QString senderAvatar;  // loadable URL (already resolved), empty for none
    bool mentionsMe = false;

    bool operator==(const BubbleInput &) const = default;
};

enum class BubbleHit {
    None,
    Row,  // anywhere else on a normal row
    CheckBox,
    Avatar,
    Link,
    ToggleExpand,
    Quote,
    ReadStatus,
    Retry,
    Image,
    Voice,
    File,
    FileOpen,
    FileFolder,
    Card,
    Text,  // plain text (selectable)
};

struct BubbleHitResult {
    BubbleHit kind = BubbleHit::None;
    QString value;     // link address, quoted id, card user id, picture URL
    int textPos = -1;  // position in the shown text, for Link and Text
};

// Per-paint context the view owns.
struct BubblePaintState {
    bool selecting = false;
    bool selected = false;
    int selStart = -1;  // text selection in the shown text, [start, end)
    int selEnd = -1;
    int spinnerAngle = 0;
    // Decoded avatar pictures by URL (sender and card); null when not loaded yet.
    std::function<const QImage *(const QString &url)> picture;
};

class MessageLayout {
public:
    enum class Kind { Recalled, System, Text, Image, Voice, File, Card, Video };
    // Held: a picture from another address than our server's media, shown as
    // a placeholder until the user asks for it.
    enum class MediaState { Idle, Held, Loading, Ready, Failed };
    enum class FileState { Idle, Downloading, Done, Failed };

    explicit MessageLayout(BubbleInput input);
    ~MessageLayout();
    MessageLayout(const MessageLayout &) = delete;
    MessageLayout &operator=(const MessageLayout &) = delete;

    // The phone chat's bubble: no time beside it, the status line under it,
    // narrower media, a larger text and videos as a play box. Off at first.
    void setPhone(bool on);
    bool phone() const { return phone_; }

    const BubbleInput &input() const { return input_; }
    const Message &message() const { return input_.message; }
    // New data; the geometry is measured again on the next layout().
    void setInput(BubbleInput input);
    Kind kind() const { return kind_; }

    // Measures for `width` when it, the select mode or the global generation
    // (scale, theme) changed since the last time. Returns the height.
    int layout(int width, bool selecting);
    int height() const { return height_; }
    // Forces the next layout() to measure again (theme or scale changed).
    static void bumpGeneration();

    void paint(QPainter &p, const QPoint &origin, const BubblePaintState &state) const;
    BubbleHitResult hitTest(const QPoint &local) const;
    bool selectable() const { return kind_ != Kind::Recalled && kind_ != Kind::System; }
    // Whether multi-select may take it: on the phone unconfirmed messages
    // cannot be forwarded or deleted, so they show no circle either.
    bool choosable() const;

    // What a screen reader reads for this row.
    QString accessibleText() const;

    // Text bubbles: the shown text (cut when collapsed), its expansion, the
    // position under a point (clamped into the text), a piece of it.
    bool hasText() const { return kind_ == Kind::Text; }
    bool emojiOnly() const { return emojiOnly_; }
    QString shownText() const;
    bool isLong() const;
    bool expanded() const { return expanded_; }
    void setExpanded(bool on);
    int textPositionAt(const QPoint &local) const;
    QString textSlice(int start, int end) const;

    // Pictures: the loadable URL, the state and the decoded picture. The
    // picture is dropped again by releaseMedia() when the row is far away.
    QString imageUrl() const { return imageUrl_; }
    QSize imageBox() const { return imageBox_; }
    MediaState imageState() const { return imageState_; }
    const QImage &image() const { return image_; }
    void setImageLoading() { imageState_ = MediaState::Loading; }
    void setImageHeld() { imageState_ = MediaState::Held; }
    // True when the picture is not on our server's media base, so it is
    // loaded only when the user clicks it.
    bool imageNeedsConsent() const;
    void setImage(const QImage &img);
    void releaseMedia();
    // The text layout is rebuilt on demand; rows far away give it back.
    void releaseTextLayout() const;
    // A declared picture size too large to decode (meta width × height).
    bool imageTooLarge() const;

    // Voice clips.
    QString voiceUrl() const { return mediaUrl_; }
    int voiceSeconds() const { return voiceSeconds_; }
    static QString voiceLabel(int seconds);
    bool voicePlaying() const { return voicePlaying_; }
    void setVoicePlaying(bool on);
    // How far playback got, for the phone's label and progress bar.
    void setVoicePosition(qint64 ms) { voicePositionMs_ = ms; }
    qint64 voicePositionMs() const { return voicePositionMs_; }
    // The voice label as painted (the phone's counts the played seconds).
    QString shownVoiceLabel() const;
    // Videos (phone): the address the viewer opens.
    QString videoUrl() const { return kind_ == Kind::Video ? mediaUrl_ : QString(); }

    // Files.
    QString fileName() const;
    QString fileUrl() const { return mediaUrl_; }
    FileState fileState() const { return fileState_; }
    qreal fileProgress() const { return fileProgress_; }
    QString filePath() const { return filePath_; }
    void setFileState(FileState s, qreal progress = 0, const QString &path = {});

    // Card fields.
    QString cardUserId() const;
    QString cardName() const;
    QString cardXid() const;
    QString cardAvatar() const;

    // Quote line text (one line, before eliding).
    static QString quoteText(const QJsonObject &replyTo);

    // Where parts are (for tests and the view).
    QRect contentRect() const { return content_; }
    QRect readRect() const { return read_; }
    QRect retryRect() const { return status_; }
    QRect statusRect() const { return status_; }
    QRect quoteRect() const { return quote_; }
    QRect avatarRect() const { return avatar_; }
    QRect toggleRect() const { return toggle_; }
    QString readText() const;
    QString timeText() const { return time_; }

private:
    CardRecord _card() const;
    void _classify();
    void _measure(int width, bool selecting);
    void _ensureTextLayout() const;
    int _textWidthLimit(int avail) const;
    void _paintNormal(QPainter &p, const BubblePaintState &state) const;
    void _paintContent(QPainter &p, const BubblePaintState &state) const;
    void _paintText(QPainter &p, const BubblePaintState &state) const;
    void _paintImage(QPainter &p, const BubblePaintState &state) const;
    void _paintVoice(QPainter &p) const;
    void _paintFile(QPainter &p) const;
    void _paintCard(QPainter &p, const BubblePaintState &state) const;
    void _paintVideo(QPainter &p) const;
    void _paintPhoneVoice(QPainter &p) const;
    void _paintPhoneFile(QPainter &p) const;
    void _paintPhoneQuote(QPainter &p) const;
    void _paintStatus(QPainter &p, const BubblePaintState &state) const;
    QSize _phoneImageBox() const;
    void _paintAvatar(QPainter &p, const QRect &r, const QImage *img, const QString &name,
                      const QString &colorKey) const;

    BubbleInput input_;
    bool phone_ = false;
    Kind kind_ = Kind::Text;
    bool emojiOnly_ = false;  // a few emoji and nothing else: the larger font
    bool expanded_ = false;

    // Cached geometry.
    int width_ = -1;
    bool selecting_ = false;
    quint32 generation_ = 0;
    int height_ = 0;
    QRect check_, avatar_, name_, quote_, content_, time_r_, status_, read_, toggle_, text_;
    QString time_;
    int textWrapWidth_ = 0;
    int textLines_ = 0;

    mutable std::unique_ptr<QTextLayout> textLayout_;

    QString imageUrl_;
    QSize imageBox_;
    MediaState imageState_ = MediaState::Idle;
    QImage image_;

    QString mediaUrl_;  // voice clip or file URL
    int voiceSeconds_ = 0;
    bool voicePlaying_ = false;
    qint64 voicePositionMs_ = 0;

    FileState fileState_ = FileState::Idle;
    qreal fileProgress_ = 0;
    QString filePath_;
};
