#include "widgets/message_layout.h"

#include "models/media_meta.h"
#include "models/quote_record.h"
#include "services/upload_service.h"
#include "theme/app_theme.h"
#include "utils/avatar_color.h"
#include "utils/display_text.h"
#include "utils/emoji_text.h"
#include "utils/link_text.h"
#include "utils/message_actions.h"
#include "utils/phone_bubble.h"
#include "utils/time_display.h"
#include "widgets/avatar.h"
#include "widgets/bubble_style.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <cmath>

using namespace BubbleStyle;

namespace {

quint32 g_generation = 1;

QFont makeFont(int px, int weight = QFont::Normal) {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

struct Fonts {
    QFont text = makeFont(kTextFontPx);
    QFont emojiOnly = makeFont(kEmojiOnlyFontPx);
    QFont phoneText = makeFont(kPhoneTextFontPx);
    QFont phoneEmojiOnly = makeFont(2 * kPhoneTextFontPx);
    QFont small = makeFont(kSmallFontPx);
    QFont time = makeFont(kTimeFontPx);
    QFont fileName = makeFont(14);
    QFont cardName = makeFont(15, QFont::Medium);
    QFont letter = makeFont(15, QFont::DemiBold);
    QFontMetrics textFm{text};
    QFontMetrics smallFm{small};
    QFontMetrics timeFm{time};
    QFontMetrics fileFm{fileName};
    QFontMetrics cardFm{cardName};
};

const Fonts &fonts() {
    static const Fonts f;
    return f;
}

int fontPx(bool phone, bool emojiOnly) {
    const int px = phone ? kPhoneTextFontPx : kTextFontPx;
    return emojiOnly ? 2 * px : px;
}

int lineStep(bool phone, bool emojiOnly) {
    return int(std::lround(fontPx(phone, emojiOnly) * kTextLineHeight));
}

const QFont &textFont(bool phone, bool emojiOnly) {
    const Fonts &F = fonts();
    if (phone) {
        return emojiOnly ? F.phoneEmojiOnly : F.phoneText;
    }
    return emojiOnly ? F.emojiOnly : F.text;
}

// QTextLayout breaks lines only at U+2028; a typed line feed would be drawn as
// nothing. Same length, so positions in the layout are positions in the text.
QString withLineSeparators(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            const bool pair = i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
            text[i] = pair ? QChar(0x200B) : QChar(QChar::LineSeparator);
        } else if (c == QLatin1Char('\n')) {
            text[i] = QChar(QChar::LineSeparator);
        }
    }
    return text;
}

const QString kToggleMore = QStringLiteral("展开全文");
const QString kToggleLess = QStringLiteral("收起");
const QString kRetry = QStringLiteral("点击重试");

}  // namespace

MessageLayout::MessageLayout(BubbleInput input) : input_(std::move(input)) {
    _classify();
}

MessageLayout::~MessageLayout() = default;

void MessageLayout::bumpGeneration() {
    ++g_generation;
}

void MessageLayout::setPhone(bool on) {
    if (phone_ != on) {
        phone_ = on;
        _classify();
        width_ = -1;
        textLayout_.reset();
    }
}

bool MessageLayout::choosable() const {
    return selectable() && (!phone_ || MessageActions::confirmed(input_.message));
}

void MessageLayout::setVoicePlaying(bool on) {
    voicePlaying_ = on;
    if (!on) {
        voicePositionMs_ = 0;
    }
}

QString MessageLayout::shownVoiceLabel() const {
    if (!phone_) {
        return voiceLabel(voiceSeconds_);
    }
    return PhoneBubble::voiceLabel(voiceSeconds_,
                                   voicePlaying_ ? int(voicePositionMs_ / 1000) : -1);
}

void MessageLayout::setInput(BubbleInput input) {
    const bool sameMedia = input.message.mediaUrl == input_.message.mediaUrl;
    input_ = std::move(input);
    const QImage keep = sameMedia ? image_ : QImage();
    const MediaState keepState = sameMedia ? imageState_ : MediaState::Idle;
    _classify();
    image_ = keep;
    imageState_ = keepState;
    if (kind_ == Kind::Image && imageUrl_.isEmpty()) {
        imageState_ = MediaState::Failed;
    }
    width_ = -1;
    textLayout_.reset();
}

void MessageLayout::_classify() {
    const Message &m = input_.message;
    imageUrl_.clear();
    mediaUrl_.clear();
    voiceSeconds_ = 0;
    image_ = QImage();
    imageState_ = MediaState::Idle;
    if (m.recalled) {
        kind_ = Kind::Recalled;
    } else if (m.kind == QLatin1String("system")) {
        kind_ = Kind::System;
    } else if (m.kind == QLatin1String("image")) {
        imageUrl_ = UploadService::resolve(m.mediaUrl);
        // The phone shows a picture without an address as a broken one.
        kind_ = imageUrl_.isEmpty() && !phone_ ? Kind::Text : Kind::Image;
        if (imageUrl_.isEmpty()) {
            imageState_ = MediaState::Failed;
        }
    } else if (m.kind == QLatin1String("voice")) {
        kind_ = Kind::Voice;
        mediaUrl_ = UploadService::resolve(m.mediaUrl);
        voiceSeconds_ = MediaMeta(m.meta.value_or(QJsonObject())).durationSeconds();
    } else if (m.kind == QLatin1String("file")) {
        kind_ = Kind::File;
        mediaUrl_ = UploadService::resolve(m.mediaUrl);
    } else if (m.kind == QLatin1String("card")) {
        kind_ = Kind::Card;
    } else if (phone_ && m.kind == QLatin1String("video")) {
        kind_ = Kind::Video;
        mediaUrl_ = UploadService::resolve(m.mediaUrl);
    } else {
        kind_ = Kind::Text;
    }
    const int emoji = kind_ == Kind::Text ? EmojiText::emojiOnlyCount(shownText()) : 0;
    emojiOnly_ = emoji > 0 && emoji <= kEmojiOnlyMaxCount;
}

QString MessageLayout::voiceLabel(int seconds) {
    return seconds >= 1 ? QString::number(seconds) + QLatin1Char('"') : QString();
}

QString MessageLayout::fileName() const {
    const QString c = DisplayText::plain(input_.message.content.value_or(QString()));
    return input_.message.content ? c : QStringLiteral("文件");
}

CardRecord MessageLayout::_card() const {
    return CardRecord(input_.message.meta.value_or(QJsonObject()));
}

QString MessageLayout::cardUserId() const {
    return _card().userId();
}

QString MessageLayout::cardName() const {
    const QString nick = _card().nickname();
    return nick.isEmpty() ? input_.message.content.value_or(QString()) : nick;
}

QString MessageLayout::cardXid() const {
    return _card().xid();
}

QString MessageLayout::cardAvatar() const {
    return UploadService::resolve(_card().avatarUrl());
}

QString MessageLayout::quoteText(const QJsonObject &replyTo) {
    const QuoteRecord quote(replyTo);
    const QString kind = quote.kind();
    QString content = quote.content();
    if (kind == QLatin1String("text")) {
        // One line: the quote bar is one text line high.
        content.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return content.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    if (kind == QLatin1String("card")) {
        return QStringLiteral("[名片] ") + content;
    }
    return QLatin1Char('[') + kind + QLatin1Char(']');
}

QString MessageLayout::shownText() const {
    if (kind_ != Kind::Text) {
        return {};
    }
    const Message &m = input_.message;
    QString full = (m.kind == QLatin1String("image"))
                       ? QStringLiteral("[图片]")
                       : DisplayText::withoutBidiControls(m.content.value_or(QString()));
    if (full.size() <= kCollapseUnits || expanded_) {
        return full;
    }
    // Never leave half of a surrogate pair at the cut.
    int cut = kCollapseUnits;
    if (full.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return full.left(cut) + QStringLiteral("…");
}

bool MessageLayout::isLong() const {
    return kind_ == Kind::Text && input_.message.kind != QLatin1String("image") &&
           input_.message.content.value_or(QString()).size() > kCollapseUnits;
}

void MessageLayout::setExpanded(bool on) {
    if (expanded_ != on) {
        expanded_ = on;
        width_ = -1;
        textLayout_.reset();
    }
}

void MessageLayout::setImage(const QImage &img) {
    image_ = img;
    imageState_ = img.isNull() ? MediaState::Failed : MediaState::Ready;
}

void MessageLayout::releaseMedia() {
    if (imageState_ == MediaState::Ready) {
        image_ = QImage();
        imageState_ = MediaState::Idle;
    }
}

void MessageLayout::releaseTextLayout() const {
    textLayout_.reset();
}

bool MessageLayout::imageNeedsConsent() const {
    return kind_ == Kind::Image && !UploadService::isOwnMedia(imageUrl_);
}

bool MessageLayout::imageTooLarge() const {
    const MediaMeta meta(input_.message.meta.value_or(QJsonObject()));
    const std::optional<qint64> w = meta.width();
    const std::optional<qint64> h = meta.height();
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) << 20;
    return limitBytes > 0 && w && h && *w * *h * 4 > limitBytes;
}

void MessageLayout::setFileState(FileState s, qreal progress, const QString &path) {
    fileState_ = s;
    fileProgress_ = progress;
    if (!path.isEmpty()) {
        filePath_ = path;
    }
}

QString MessageLayout::readText() const {
    const Message &m = input_.message;
    if (phone_) {
        const PhoneBubble::Status st = PhoneBubble::statusOf(m, input_.isMine, input_.isGroup);
        const bool read = st.kind == PhoneBubble::Status::Kind::Read ||
                          st.kind == PhoneBubble::Status::Kind::Unread;
        return read ? st.text : QString();
    }
    if (!input_.isMine || m.status != Message::Sent) {
        return {};
    }
    if (input_.isGroup) {
        return m.readCount >= 1 ? QString::number(m.readCount) + QStringLiteral("人已读")
                                : QString();
    }
    return m.readByPeer ? QStringLiteral("已读") : QStringLiteral("未读");
}

QSize MessageLayout::_phoneImageBox() const {
    // Sized from the declared size alone, so that the row keeps its height
    // from loading to shown (or broken).
    const QSize plain(kPhoneImagePlaceholder, kPhoneImagePlaceholder);
    if (imageUrl_.isEmpty()) {
        return plain;
    }
    const MediaMeta meta(input_.message.meta.value_or(QJsonObject()));
    const std::optional<qint64> w = meta.width();
    const std::optional<qint64> h = meta.height();
    if (!w || !h || *w <= 0 || *h <= 0) {
        return plain;
    }
    const qreal scale =
        std::min(qreal(kPhoneImageMaxWidth) / qreal(*w), qreal(kPhoneImageMaxHeight) / qreal(*h));
    const int bw = std::clamp(int(std::lround(qreal(*w) * std::min<qreal>(scale, 1))),
                              kPhoneImageMinSide, kPhoneImageMaxWidth);
    const int bh = std::clamp(int(std::lround(qreal(*h) * std::min<qreal>(scale, 1))),
                              kPhoneImageMinSide, kPhoneImageMaxHeight);
    return {bw, bh};
}

int MessageLayout::layout(int width, bool selecting) {
    if (width != width_ || selecting != selecting_ || generation_ != g_generation) {
        _measure(width, selecting);
        width_ = width;
        selecting_ = selecting;
        generation_ = g_generation;
    }
    return height_;
}

void MessageLayout::_ensureTextLayout() const {
    if (textLayout_ || kind_ != Kind::Text) {
        return;
    }
    const QString text = shownText();
    auto tl = std::make_unique<QTextLayout>(withLineSeparators(text), textFont(phone_, emojiOnly_));
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    tl->setTextOption(opt);
    QList<QTextLayout::FormatRange> formats;
    int pos = 0;
    for (const LinkText::Run &run : LinkText::split(text)) {
        if (run.isLink) {
            QTextLayout::FormatRange fr;
            fr.start = pos;
            fr.length = int(run.text.size());
            fr.format.setForeground(kLink);
            fr.format.setFontUnderline(true);
            formats.append(fr);
        }
        pos += int(run.text.size());
    }
    tl->setFormats(formats);
    const int step = lineStep(phone_, emojiOnly_);
    tl->beginLayout();
    int i = 0;
    for (QTextLine line = tl->createLine(); line.isValid(); line = tl->createLine(), ++i) {
        line.setLineWidth(textWrapWidth_);
        line.setPosition(QPointF(0, i * step + (step - line.height()) / 2));
    }
    tl->endLayout();
    textLayout_ = std::move(tl);
}

void MessageLayout::_measure(int width, bool selecting) {
    const Fonts &F = fonts();
    check_ = avatar_ = name_ = quote_ = content_ = time_r_ = status_ = read_ = toggle_ = text_ =
        QRect();
    textLayout_.reset();
    const Message &m = input_.message;
    if (kind_ == Kind::Recalled) {
        height_ = kCentredHeight;
        content_ = QRect(0, 0, width, height_);
        return;
    }
    if (kind_ == Kind::System) {
        const int maxw = std::max(60, width * 7 / 10);
        const QRect br =
            F.smallFm.boundingRect(QRect(0, 0, maxw, 100000), Qt::TextWordWrap | Qt::AlignCenter,
                                   m.content.value_or(QString()));
        const int w = br.width() + 2 * kSystemPadH;
        const int h = std::max(br.height(), F.smallFm.height()) + 2 * kSystemPadV;
        content_ = QRect((width - w) / 2, kRowPadV, w, h);
        height_ = h + 2 * kRowPadV;
        return;
    }

    const bool mine = input_.isMine;
    const int top = kRowPadV;
    int left = kRowPadH;
    if (selecting && choosable()) {
        check_ = QRect(left, top + (kAvatar - kCheckBox) / 2, kCheckBox, kCheckBox);
        left += kCheckBox + kCheckGap;
    }
    const int right = width - kRowPadH;
    avatar_ =
        mine ? QRect(right - kAvatar, top, kAvatar, kAvatar) : QRect(left, top, kAvatar, kAvatar);
    const int colLeft = left + kAvatar + kAvatarGap;
    const int colRight = right - kAvatar - kAvatarGap;
    // The phone's time dividers stand in for a time beside each bubble, and
    // its status sits on a line of its own under the bubble.
    time_ = phone_ ? QString() : formatChatDivider(m.createdAt);
    const int timeW = phone_ ? 0 : F.timeFm.horizontalAdvance(time_) + kTimeGap;
    int statusW = 0;
    if (phone_) {
        statusW = 0;
    } else if (mine && m.status == Message::Sending) {
        statusW = kSpinner + kStatusGap;
    } else if (mine && m.status == Message::Failed) {
        statusW = kSpinner + 4 + F.smallFm.horizontalAdvance(kRetry) + kStatusGap;
    }
    const int avail = std::max(60, colRight - colLeft - timeW - statusW);

    int y = top;
    if (input_.isGroup && !mine) {
        name_ = QRect(colLeft, y, colRight - colLeft, kNameHeight);
        y += kNameHeight;
    }
    if (m.replyTo && phone_) {
        const PhoneBubble::QuoteLines q = PhoneBubble::quoteLines(*m.replyTo);
        const int textW =
            std::max(F.smallFm.horizontalAdvance(q.name), F.smallFm.horizontalAdvance(q.text));
        const int want = textW + 2 * 8 + kQuoteBar + 4;  // a little air: no needless eliding
        const int qw = std::min({kPhoneQuoteMaxWidth, colRight - colLeft, want});
        const int qh = (q.name.isEmpty() ? 1 : 2) * kPhoneQuoteLine + 2 * kPhoneQuotePadV;
        quote_ = mine ? QRect(colRight - qw, y, qw, qh) : QRect(colLeft, y, qw, qh);
        y += qh + kQuoteGap;
    } else if (m.replyTo) {
        const int want = F.smallFm.horizontalAdvance(quoteText(*m.replyTo)) + 2 * 8 + kQuoteBar;
        const int qw = std::min({kQuoteMaxWidth, colRight - colLeft, want});
        quote_ =
            mine ? QRect(colRight - qw, y, qw, kQuoteHeight) : QRect(colLeft, y, qw, kQuoteHeight);
        y += kQuoteHeight + kQuoteGap;
    }

    QSize cs;
    switch (kind_) {
        case Kind::Text: {
            const int maxBubble = std::min(kTextMaxWidth, avail);
            textWrapWidth_ = std::max(20, maxBubble - 2 * kTextPadH);
            _ensureTextLayout();
            qreal natural = 0;
            const int lines = textLayout_->lineCount();
            for (int i = 0; i < lines; ++i) {
                natural = std::max(natural, textLayout_->lineAt(i).naturalTextWidth());
            }
            int textW = int(std::ceil(natural));
            const int textH = std::max(1, lines) * lineStep(phone_, emojiOnly_);
            int h = textH + 2 * kTextPadV;
            if (isLong()) {
                textW = std::max(textW, F.smallFm.horizontalAdvance(kToggleMore));
                h += kToggleHeight;
            }
            cs = QSize(std::min(textW, textWrapWidth_) + 2 * kTextPadH, h);
            textLines_ = lines;
            // Rows off screen keep only their size; the layout is rebuilt when painted.
            textLayout_.reset();
            break;
        }
        case Kind::Image: {
            if (phone_) {
                imageBox_ = _phoneImageBox();
                cs = imageBox_;
                break;
            }
            const MediaMeta meta(m.meta.value_or(QJsonObject()));
            const std::optional<qint64> w = meta.width();
            const std::optional<qint64> h = meta.height();
            int boxH = kImageLoadingHeight;
            if (w && h) {
                boxH = int(
                    std::clamp<qint64>(kImageWidth * *h / *w, kImageMinHeight, kImageMaxHeight));
            }
            imageBox_ = QSize(kImageWidth, boxH);
            cs = imageBox_;
            break;
        }
        case Kind::Voice:
            if (phone_) {
                cs = QSize(PhoneBubble::voiceWidth(voiceSeconds_), kVoiceHeight);
                break;
            }
            cs = QSize(std::clamp(kVoiceMinWidth + kVoicePerSecond * voiceSeconds_, kVoiceMinWidth,
                                  kVoiceMaxWidth),
                       kVoiceHeight);
            break;
        case Kind::File:
            if (phone_) {
                const int want = 2 * kTextPadH + kPhoneFileIcon + 8 +
                                 F.fileFm.horizontalAdvance(m.content && !m.content->isEmpty()
                                                                ? fileName()
                                                                : QStringLiteral("[文件]")) +
                                 1;
                cs = QSize(std::min({kPhoneFileMaxWidth, avail, want}), kPhoneFileHeight);
                break;
            }
            cs = QSize(std::min(kFileWidth, avail), kFileHeight);
            break;
        case Kind::Video:
            cs = QSize(kVideoWidth, kVideoHeight);
            break;
        case Kind::Card:
            cs = QSize(std::min(kCardWidth, avail), kCardHeight);
            break;
        default:
            break;
    }
    content_ = mine ? QRect(colRight - cs.width(), y, cs.width(), cs.height())
                    : QRect(colLeft, y, cs.width(), cs.height());
    if (kind_ == Kind::Text) {
        text_ = QRect(content_.left() + kTextPadH, content_.top() + kTextPadV, textWrapWidth_,
                      textLines_ * lineStep(phone_, emojiOnly_));
        if (isLong()) {
            toggle_ = QRect(text_.left(), text_.bottom() + 1,
                            F.smallFm.horizontalAdvance(expanded_ ? kToggleLess : kToggleMore),
                            kToggleHeight);
        }
    }
    if (phone_) {
        y += cs.height();
        const PhoneBubble::Status st = PhoneBubble::statusOf(m, mine, input_.isGroup);
        const int lineTop = y + 2;
        switch (st.kind) {
            case PhoneBubble::Status::Kind::Sending:
                status_ =
                    QRect(colRight - kPhoneSpinner, lineTop + (kReadHeight - kPhoneSpinner) / 2,
                          kPhoneSpinner, kPhoneSpinner);
                break;
            case PhoneBubble::Status::Kind::Failed: {
                const int w = kPhoneErrorIcon + 4 + F.smallFm.horizontalAdvance(st.text);
                status_ = QRect(colRight - w, lineTop, w, kReadHeight);
                break;
            }
            case PhoneBubble::Status::Kind::Read:
            case PhoneBubble::Status::Kind::Unread: {
                const int w = F.smallFm.horizontalAdvance(st.text);
                read_ = QRect(colRight - w, lineTop, w, kReadHeight);
                break;
            }
            case PhoneBubble::Status::Kind::None:
                break;
        }
        if (st.kind != PhoneBubble::Status::Kind::None) {
            y += kReadHeight + 2;
        }
        height_ = std::max(y, avatar_.bottom() + 1) + kRowPadV;
        return;
    }
    const int th = F.timeFm.height();
    time_r_ = mine ? QRect(content_.left() - kTimeGap - timeW, content_.bottom() - th, timeW, th)
                   : QRect(content_.right() + 1 + kTimeGap, content_.bottom() - th, timeW, th);
    if (statusW > 0) {
        const int w = statusW - kStatusGap;
        status_ = QRect(time_r_.left() - kStatusGap - w,
                        content_.top() + (content_.height() - kSpinner) / 2, w, kSpinner);
    }
    y += cs.height();
    const QString read = readText();
    if (!read.isEmpty()) {
        const int rw = F.smallFm.horizontalAdvance(read) + (input_.isGroup ? 10 : 0);
        read_ = QRect(colRight - rw, y + 2, rw, kReadHeight);
        y += kReadHeight + 2;
    }
    height_ = std::max(y, avatar_.bottom() + 1) + kRowPadV;
}

int MessageLayout::textPositionAt(const QPoint &local) const {
    if (kind_ != Kind::Text) {
        return -1;
    }
    _ensureTextLayout();
    const int n = textLayout_->lineCount();
    if (n == 0) {
        return 0;
    }
    const QPointF pt = QPointF(local - text_.topLeft());
    if (pt.y() < 0) {
        return 0;
    }
    const int idx = std::clamp(int(pt.y()) / lineStep(phone_, emojiOnly_), 0, n - 1);
    if (pt.y() >= n * lineStep(phone_, emojiOnly_)) {
        return int(shownText().size());
    }
    return textLayout_->lineAt(idx).xToCursor(pt.x());
}

QString MessageLayout::textSlice(int start, int end) const {
    const QString t = shownText();
    start = std::clamp(start, 0, int(t.size()));
    end = std::clamp(end, 0, int(t.size()));
    if (end < start) {
        std::swap(start, end);
    }
    return t.mid(start, end - start);
}

BubbleHitResult MessageLayout::hitTest(const QPoint &pt) const {
    if (kind_ == Kind::Recalled || kind_ == Kind::System || pt.y() < 0 || pt.y() >= height_) {
        return {};
    }
    if (selecting_) {
        return {check_.contains(pt) ? BubbleHit::CheckBox : BubbleHit::Row, {}, -1};
    }
    const Message &m = input_.message;
    if (avatar_.contains(pt)) {
        return {BubbleHit::Avatar, m.fromUser, -1};
    }
    if (quote_.contains(pt) && m.replyTo) {
        const QString id = QuoteRecord(*m.replyTo).id();
        return {id.isEmpty() ? BubbleHit::Row : BubbleHit::Quote, id, -1};
    }
    if (status_.contains(pt) && m.status == Message::Failed) {
        return {BubbleHit::Retry, m.clientMsgId.value_or(m.id), -1};
    }
    if (read_.contains(pt) && input_.isGroup && m.readCount >= 1 && !phone_) {
        return {BubbleHit::ReadStatus, m.id, -1};
    }
    if (!content_.contains(pt)) {
        return {BubbleHit::Row, {}, -1};
    }
    switch (kind_) {
        case Kind::Text: {
            if (toggle_.contains(pt)) {
                return {BubbleHit::ToggleExpand, {}, -1};
            }
            const int pos = textPositionAt(pt);
            if (text_.contains(pt)) {
                int at = 0;
                for (const LinkText::Run &run : LinkText::split(shownText())) {
                    const int end = at + int(run.text.size());
                    if (run.isLink && pos >= at && pos < end) {
                        return {BubbleHit::Link, run.text, pos};
                    }
                    at = end;
                }
            }
            // Phone text is not selectable: a press there is one on the row.
            return {phone_ ? BubbleHit::Row : BubbleHit::Text, {}, pos};
        }
        case Kind::Image:
            return {BubbleHit::Image, imageUrl_, -1};
        case Kind::Video:
            return {mediaUrl_.isEmpty() ? BubbleHit::Row : BubbleHit::Image, mediaUrl_, -1};
        case Kind::Voice:
            return {BubbleHit::Voice, mediaUrl_, -1};
        case Kind::File: {
            if (fileState_ == FileState::Done && phone_) {
                return {BubbleHit::FileOpen, filePath_, -1};
            }
            if (fileState_ == FileState::Done) {
                const Fonts &F = fonts();
                const int openW = F.smallFm.horizontalAdvance(QStringLiteral("打开"));
                const QRect open(content_.left() + 12, content_.bottom() - 24, openW, 22);
                const QRect folder(open.right() + 16, open.top(),
                                   F.smallFm.horizontalAdvance(QStringLiteral("在文件夹中显示")),
                                   22);
                if (open.contains(pt)) {
                    return {BubbleHit::FileOpen, filePath_, -1};
                }
                if (folder.contains(pt)) {
                    return {BubbleHit::FileFolder, filePath_, -1};
                }
                return {BubbleHit::Row, {}, -1};
            }
            return {fileState_ == FileState::Downloading ? BubbleHit::Row : BubbleHit::File,
                    mediaUrl_, -1};
        }
        case Kind::Card: {
            const QString uid = cardUserId();
            return {uid.isEmpty() ? BubbleHit::Row : BubbleHit::Card, uid, -1};
        }
        default:
            return {BubbleHit::Row, {}, -1};
    }
}

QString MessageLayout::accessibleText() const {
    const Message &m = input_.message;
    switch (kind_) {
        case Kind::Recalled:
            if (phone_) {
                return PhoneBubble::recalledText(input_.isMine, input_.senderName);
            }
            return input_.isMine ? QStringLiteral("你撤回了一条消息")
                                 : input_.senderName + QStringLiteral("撤回了一条消息");
        case Kind::System:
            return m.content.value_or(QString());
        default:
            break;
    }
    QString body;
    switch (kind_) {
        case Kind::Text:
            body = m.kind == QLatin1String("image") ? QStringLiteral("[图片]")
                                                    : m.content.value_or(QString());
            break;
        case Kind::Image:
            body = imageState_ == MediaState::Held ? QStringLiteral("[图片] ") + kLoadPicture
                                                   : QStringLiteral("[图片]");
            break;
        case Kind::Voice:
            body = QStringLiteral("[语音] ") + shownVoiceLabel();
            break;
        case Kind::Video:
            body = QStringLiteral("[视频]");
            break;
        case Kind::File:
            body = QStringLiteral("[文件] ") + fileName();
            break;
        case Kind::Card:
            body = QStringLiteral("[名片] ") + cardName();
            break;
        default:
            break;
    }
    QStringList parts;
    parts << (input_.isMine ? QStringLiteral("我") : input_.senderName);
    if (m.replyTo) {
        parts << QStringLiteral("引用 ") +
                     (phone_ ? PhoneBubble::quoteLines(*m.replyTo).text : quoteText(*m.replyTo));
    }
    parts << body << formatChatDivider(m.createdAt);
    if (phone_ && input_.isMine && m.status == Message::Failed) {
        parts << QStringLiteral("发送失败，") + PhoneBubble::statusOf(m, true, input_.isGroup).text;
    } else if (m.status == Message::Sending && input_.isMine) {
        parts << QStringLiteral("发送中");
    } else if (m.status == Message::Failed && input_.isMine) {
        parts << QStringLiteral("发送失败，") + kRetry;
    }
    const QString read = readText();
    if (!read.isEmpty()) {
        parts << read;
    }
    return parts.join(QStringLiteral("，"));
}
