// Painting of MessageLayout; the measuring lives in message_layout.cpp.

#include "widgets/message_layout.h"

#include "theme/app_theme.h"
#include "utils/avatar_color.h"
#include "utils/phone_bubble.h"
#include "widgets/avatar.h"
#include "widgets/bubble_style.h"

#include <QFontMetrics>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

using namespace BubbleStyle;

namespace {

QFont makeFont(int px, int weight = QFont::Normal) {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

const QFont &smallFont() {
    static const QFont f = makeFont(kSmallFontPx);
    return f;
}
const QFont &timeFont() {
    static const QFont f = makeFont(kTimeFontPx);
    return f;
}
const QFont &fileFont() {
    static const QFont f = makeFont(14);
    return f;
}
const QFont &cardFont() {
    static const QFont f = makeFont(15, QFont::Medium);
    return f;
}

QPainterPath bubblePath(const QRectF &r, bool mine) {
    const qreal big = kBubbleRadius;
    const qreal small = kBubbleTailRadius;
    const qreal bl = mine ? big : small;
    const qreal br = mine ? small : big;
    QPainterPath p;
    p.moveTo(r.left() + big, r.top());
    p.lineTo(r.right() - big, r.top());
    p.quadTo(r.right(), r.top(), r.right(), r.top() + big);
    p.lineTo(r.right(), r.bottom() - br);
    p.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    p.lineTo(r.left() + bl, r.bottom());
    p.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    p.lineTo(r.left(), r.top() + big);
    p.quadTo(r.left(), r.top(), r.left() + big, r.top());
    p.closeSubpath();
    return p;
}

void drawSpinner(QPainter &p, const QRectF &r, int angle, const QColor &color) {
    p.save();
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(r.adjusted(1, 1, -1, -1), -angle * 16, 270 * 16);
    p.restore();
}

void drawBrokenPicture(QPainter &p, const QRectF &box) {
    p.save();
    const QRectF r(box.center().x() - 16, box.center().y() - 12, 32, 24);
    p.setPen(QPen(AppTheme::light.textSecondary, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 3, 3);
    QPolygonF crack;
    crack << QPointF(r.center().x() + 2, r.top()) << QPointF(r.center().x() - 4, r.center().y())
          << QPointF(r.center().x() + 4, r.center().y() + 3)
          << QPointF(r.center().x() - 1, r.bottom());
    p.drawPolyline(crack);
    p.restore();
}

// A picture outline with the hint under it: the picture waits for a click.
void drawHeldPicture(QPainter &p, const QRectF &box) {
    p.save();
    const QFontMetrics fm(smallFont());
    const qreal iconH = 24;
    const qreal top = box.center().y() - (iconH + kHeldHintGap + fm.height()) / 2;
    const QRectF r(box.center().x() - 16, top, 32, iconH);
    p.setPen(QPen(AppTheme::light.textSecondary, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 3, 3);
    QPolygonF hill;
    hill << QPointF(r.left() + 4, r.bottom() - 4) << QPointF(r.left() + 13, r.top() + 10)
         << QPointF(r.left() + 20, r.bottom() - 8) << QPointF(r.left() + 24, r.bottom() - 12)
         << QPointF(r.right() - 4, r.bottom() - 4);
    p.drawPolyline(hill);
    p.drawEllipse(QPointF(r.right() - 8, r.top() + 7), 2.5, 2.5);
    p.setFont(smallFont());
    const QRectF hint(box.left() + 4, r.bottom() + kHeldHintGap, box.width() - 8, fm.height());
    p.drawText(hint, Qt::AlignHCenter | Qt::AlignTop,
               fm.elidedText(kLoadPicture, Qt::ElideRight, int(hint.width())));
    p.restore();
}

// Draws `img` into `box`, cropped so that it fills the box.
void drawCropped(QPainter &p, const QRectF &box, const QImage &img) {
    const QSizeF fit = box.size().scaled(QSizeF(img.size()), Qt::KeepAspectRatio);
    const QRectF src((img.width() - fit.width()) / 2, (img.height() - fit.height()) / 2,
                     fit.width(), fit.height());
    p.drawImage(box, img, src);
}

}  // namespace

void MessageLayout::paint(QPainter &p, const QPoint &origin, const BubblePaintState &state) const {
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor grey = AppTheme::light.textSecondary;
    if (kind_ == Kind::Recalled) {
        p.setFont(smallFont());
        p.setPen(grey);
        const QString text = phone_ ? PhoneBubble::recalledText(input_.isMine, input_.senderName)
                             : input_.isMine ? QStringLiteral("你撤回了一条消息")
                                             : input_.senderName + QStringLiteral("撤回了一条消息");
        p.drawText(content_, Qt::AlignCenter,
                   QFontMetrics(smallFont()).elidedText(text, Qt::ElideMiddle, content_.width()));
    } else if (kind_ == Kind::System) {
        p.setPen(Qt::NoPen);
        p.setBrush(kSystemFill);
        p.drawRoundedRect(content_, 4, 4);
        p.setFont(smallFont());
        p.setPen(grey);
        p.drawText(content_.adjusted(kSystemPadH, kSystemPadV, -kSystemPadH, -kSystemPadV),
                   Qt::AlignCenter | Qt::TextWordWrap, input_.message.content.value_or(QString()));
    } else {
        _paintNormal(p, state);
    }
    p.restore();
}

void MessageLayout::_paintAvatar(QPainter &p, const QRect &r, const QImage *img,
                                 const QString &name, const QString &colorKey) const {
    QPainterPath clip;
    clip.addRoundedRect(r, AppTheme::light.avatarRadius, AppTheme::light.avatarRadius);
    if (img && !img->isNull()) {
        p.save();
        p.setClipPath(clip);
        drawCropped(p, r, *img);
        p.restore();
        return;
    }
    p.fillPath(clip, avatarColorFor(colorKey));
    QString letter = Avatar::initialOf(name);
    if (letter.isEmpty()) {
        letter = QStringLiteral("?");
    }
    p.setPen(Qt::white);
    p.setFont(makeFont(int(r.height() * AppTheme::light.avatarLetterScale), QFont::DemiBold));
    p.drawText(r, Qt::AlignCenter, letter);
}

void MessageLayout::_paintNormal(QPainter &p, const BubblePaintState &state) const {
    const Message &m = input_.message;
    const QColor grey = AppTheme::light.textSecondary;
    const QColor accent = AppTheme::light.accent;
    const QRect row(0, 0, width_, height_);
    if (state.selecting && state.selected) {
        p.fillRect(row, kSelectedRow);
    } else if (input_.mentionsMe) {
        p.fillRect(row, kMentionRow);
    }
    if (state.selecting && !check_.isNull()) {
        p.setPen(QPen(state.selected ? accent : AppTheme::light.textFaint, 1.5));
        p.setBrush(state.selected ? accent : QColor(Qt::white));
        p.drawEllipse(check_);
        if (state.selected) {
            QPen pen(Qt::white, 2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            const QRectF c = check_;
            p.drawPolyline(QPolygonF{QPointF(c.left() + 4.5, c.center().y()),
                                     QPointF(c.center().x() - 1, c.bottom() - 5),
                                     QPointF(c.right() - 4, c.top() + 5)});
        }
    }
    const QImage *avatarImg = (state.picture && !input_.senderAvatar.isEmpty())
                                  ? state.picture(input_.senderAvatar)
                                  : nullptr;
    _paintAvatar(p, avatar_, avatarImg, input_.senderName,
                 m.fromUser.isEmpty() ? input_.senderName : m.fromUser);

    if (!name_.isNull()) {
        p.setFont(smallFont());
        p.setPen(grey);
        p.drawText(
            name_, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(smallFont()).elidedText(input_.senderName, Qt::ElideRight, name_.width()));
    }
    if (!quote_.isNull() && m.replyTo && phone_) {
        _paintPhoneQuote(p);
    } else if (!quote_.isNull() && m.replyTo) {
        p.setPen(Qt::NoPen);
        p.setBrush(kQuoteFill);
        p.drawRoundedRect(quote_, 4, 4);
        p.setBrush(accent);
        p.drawRect(QRect(quote_.left(), quote_.top() + 4, kQuoteBar, quote_.height() - 8));
        const QRect tr = quote_.adjusted(kQuoteBar + 8, 0, -8, 0);
        p.setFont(smallFont());
        p.setPen(grey);
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(smallFont())
                       .elidedText(quoteText(*m.replyTo), Qt::ElideRight, tr.width()));
    }
    _paintContent(p, state);
    if (phone_) {
        _paintStatus(p, state);
        return;
    }

    p.setFont(timeFont());
    p.setPen(AppTheme::light.textFaint);
    p.drawText(time_r_, Qt::AlignLeft | Qt::AlignBottom, time_);

    if (!status_.isNull()) {
        const QRect mark(status_.left(), status_.top(), kSpinner, kSpinner);
        if (m.status == Message::Sending) {
            drawSpinner(p, mark, state.spinnerAngle, grey);
        } else if (m.status == Message::Failed) {
            p.setPen(Qt::NoPen);
            p.setBrush(kDanger);
            p.drawEllipse(mark);
            p.setPen(Qt::white);
            p.setFont(makeFont(11, QFont::Bold));
            p.drawText(mark, Qt::AlignCenter, QStringLiteral("!"));
            p.setFont(smallFont());
            p.setPen(kDanger);
            p.drawText(status_.adjusted(kSpinner + 4, -4, 0, 4), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("点击重试"));
        }
    }
    if (!read_.isNull()) {
        const bool read = input_.isGroup || m.readByPeer;
        p.setFont(smallFont());
        const QColor c = input_.isGroup ? accent : (read ? grey : accent);
        p.setPen(c);
        const QString text = readText();
        p.drawText(read_, Qt::AlignRight | Qt::AlignVCenter,
                   input_.isGroup ? text + QStringLiteral(" ›") : text);
    }
}

void MessageLayout::_paintContent(QPainter &p, const BubblePaintState &state) const {
    switch (kind_) {
        case Kind::Text:
            _paintText(p, state);
            break;
        case Kind::Image:
            _paintImage(p, state);
            break;
        case Kind::Voice:
            if (phone_) {
                _paintPhoneVoice(p);
            } else {
                _paintVoice(p);
            }
            break;
        case Kind::File:
            if (phone_) {
                _paintPhoneFile(p);
            } else {
                _paintFile(p);
            }
            break;
        case Kind::Video:
            _paintVideo(p);
            break;
        case Kind::Card:
            _paintCard(p, state);
            break;
        default:
            break;
    }
}

void MessageLayout::_paintText(QPainter &p, const BubblePaintState &state) const {
    p.fillPath(bubblePath(content_, input_.isMine), input_.isMine ? kMineBubble : kOtherBubble);
    _ensureTextLayout();
    QList<QTextLayout::FormatRange> sel;
    if (state.selStart >= 0 && state.selEnd > state.selStart) {
        QTextLayout::FormatRange fr;
        fr.start = state.selStart;
        fr.length = state.selEnd - state.selStart;
        fr.format.setBackground(kSelection);
        sel.append(fr);
    }
    p.setPen(AppTheme::light.textPrimary);
    textLayout_->draw(&p, text_.topLeft(), sel);
    if (!toggle_.isNull()) {
        p.setFont(smallFont());
        p.setPen(kLink);
        p.drawText(toggle_, Qt::AlignLeft | Qt::AlignVCenter,
                   expanded_ ? QStringLiteral("收起") : QStringLiteral("展开全文"));
    }
}

void MessageLayout::_paintImage(QPainter &p, const BubblePaintState &state) const {
    QPainterPath clip;
    clip.addRoundedRect(content_, kBubbleRadius, kBubbleRadius);
    if (imageState_ == MediaState::Ready && !image_.isNull()) {
        p.save();
        p.setClipPath(clip);
        drawCropped(p, content_, image_);
        p.restore();
        return;
    }
    if (phone_) {
        // Light grey while it loads, darker with the broken mark when it cannot be shown.
        const bool broken = imageState_ == MediaState::Failed;
        p.fillPath(clip, broken ? kPhoneImageBroken : kPhoneImageLoading);
        if (broken) {
            drawBrokenPicture(p, content_);
        } else if (imageState_ == MediaState::Held) {
            drawHeldPicture(p, content_);
        }
        return;
    }
    p.fillPath(clip, kImageFill);
    if (imageState_ == MediaState::Failed) {
        drawBrokenPicture(p, content_);
    } else if (imageState_ == MediaState::Held) {
        drawHeldPicture(p, content_);
    } else {
        const QPointF c = QRectF(content_).center();
        drawSpinner(p, QRectF(c.x() - 10, c.y() - 10, 20, 20), state.spinnerAngle,
                    AppTheme::light.textSecondary);
    }
}

void MessageLayout::_paintVoice(QPainter &p) const {
    p.fillPath(bubblePath(content_, input_.isMine), input_.isMine ? kMineBubble : kOtherBubble);
    const QColor ink = AppTheme::light.textPrimary;
    const int cy = content_.center().y();
    const int x = content_.left() + 12;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    if (voicePlaying_) {
        p.drawRect(QRect(x, cy - 6, 4, 12));
        p.drawRect(QRect(x + 7, cy - 6, 4, 12));
    } else {
        p.drawPolygon(QPolygon{QPoint(x, cy - 7), QPoint(x + 11, cy), QPoint(x, cy + 7)});
    }
    // The sound-wave mark: three arcs growing outwards.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1.5));
    const int wx = x + 18;
    for (int i = 1; i <= 3; ++i) {
        const int r = 3 * i;
        p.drawArc(QRect(wx - r, cy - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    p.setFont(smallFont());
    p.setPen(ink);
    p.drawText(QRect(wx + 14, content_.top(), content_.right() - wx - 20, content_.height()),
               Qt::AlignLeft | Qt::AlignVCenter, voiceLabel(voiceSeconds_));
}

void MessageLayout::_paintFile(QPainter &p) const {
    p.setPen(Qt::NoPen);
    p.setBrush(input_.isMine ? kMineBubble : kOtherBubble);
    p.drawRoundedRect(content_, kBubbleRadius, kBubbleRadius);
    const QRect icon(content_.right() - 12 - kFileIcon, content_.top() + 10, kFileIcon - 6,
                     kFileIcon);
    // The file mark: a page with a folded corner.
    QPolygon page{icon.topLeft(), QPoint(icon.right() - 8, icon.top()),
                  QPoint(icon.right(), icon.top() + 8), icon.bottomRight(), icon.bottomLeft()};
    p.setBrush(AppTheme::light.accent);
    p.drawPolygon(page);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon{QPoint(icon.right() - 8, icon.top()),
                           QPoint(icon.right() - 8, icon.top() + 8),
                           QPoint(icon.right(), icon.top() + 8)});
    const QRect nameR(content_.left() + 12, content_.top() + 8, icon.left() - content_.left() - 20,
                      40);
    p.setFont(fileFont());
    p.setPen(AppTheme::light.textPrimary);
    // Two lines at most, the second ending in an ellipsis.
    const QFontMetrics fm(fileFont());
    QTextLayout tl(fileName(), fileFont());
    tl.beginLayout();
    QStringList lines;
    int used = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = tl.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(nameR.width());
        if (i == 1) {
            lines << fm.elidedText(fileName().mid(used), Qt::ElideRight, nameR.width());
        } else {
            lines << fileName().mid(line.textStart(), line.textLength());
            used = line.textStart() + line.textLength();
        }
    }
    tl.endLayout();
    for (int i = 0; i < lines.size(); ++i) {
        p.drawText(QRect(nameR.left(), nameR.top() + i * 20, nameR.width(), 20),
                   Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
    }
    const QRect bottom(content_.left() + 12, content_.bottom() - 24, content_.width() - 24, 22);
    p.setFont(smallFont());
    switch (fileState_) {
        case FileState::Idle:
            p.setPen(AppTheme::light.textSecondary);
            p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("点击下载"));
            break;
        case FileState::Downloading: {
            const QRect track(bottom.left(), bottom.center().y() - 2, bottom.width() - 40, 4);
            p.setPen(Qt::NoPen);
            p.setBrush(kProgressTrack);
            p.drawRoundedRect(track, 2, 2);
            p.setBrush(AppTheme::light.accent);
            p.drawRoundedRect(QRect(track.left(), track.top(),
                                    int(track.width() * std::clamp(fileProgress_, 0.0, 1.0)), 4),
                              2, 2);
            p.setPen(AppTheme::light.textSecondary);
            p.drawText(QRect(track.right() + 6, bottom.top(), 36, bottom.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QString::number(int(fileProgress_ * 100)) + QLatin1Char('%'));
            break;
        }
        case FileState::Done: {
            p.setPen(kLink);
            const QFontMetrics sfm(smallFont());
            const int openW = sfm.horizontalAdvance(QStringLiteral("打开"));
            p.drawText(QRect(bottom.left(), bottom.top(), openW, bottom.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("打开"));
            p.drawText(
                QRect(bottom.left() + openW + 16, bottom.top(), bottom.width(), bottom.height()),
                Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("在文件夹中显示"));
            break;
        }
        case FileState::Failed:
            p.setPen(kDanger);
            p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("下载失败，点击重试"));
            break;
    }
}

void MessageLayout::_paintCard(QPainter &p, const BubblePaintState &state) const {
    p.setPen(Qt::NoPen);
    p.setBrush(input_.isMine ? kMineBubble : kOtherBubble);
    p.drawRoundedRect(content_, kBubbleRadius, kBubbleRadius);
    const QRect av(content_.left() + 12, content_.top() + 12, kCardAvatar, kCardAvatar);
    const QString url = cardAvatar();
    const QImage *img = (state.picture && !url.isEmpty()) ? state.picture(url) : nullptr;
    QPainterPath clip;
    clip.addRoundedRect(av, AppTheme::light.avatarRadius, AppTheme::light.avatarRadius);
    if (img && !img->isNull()) {
        p.save();
        p.setClipPath(clip);
        drawCropped(p, av, *img);
        p.restore();
    } else {
        p.fillPath(clip, kCardAvatarFill);
        QString letter = Avatar::initialOf(cardName());
        p.setPen(Qt::white);
        p.setFont(makeFont(18, QFont::DemiBold));
        p.drawText(av, Qt::AlignCenter, letter.isEmpty() ? QStringLiteral("?") : letter);
    }
    const int tx = av.right() + 10;
    const int tw = content_.right() - 12 - tx;
    p.setFont(cardFont());
    p.setPen(AppTheme::light.textPrimary);
    p.drawText(QRect(tx, av.top(), tw, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(cardFont()).elidedText(cardName(), Qt::ElideRight, tw));
    if (!cardXid().isEmpty()) {
        p.setFont(smallFont());
        p.setPen(AppTheme::light.textSecondary);
        p.drawText(QRect(tx, av.top() + 22, tw, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(smallFont())
                       .elidedText(QStringLiteral("ID: ") + cardXid(), Qt::ElideRight, tw));
    }
    const int lineY = content_.top() + 64;
    p.setPen(QPen(AppTheme::light.divider, 1));
    p.drawLine(content_.left() + 12, lineY, content_.right() - 12, lineY);
    p.setFont(timeFont());
    p.setPen(AppTheme::light.textSecondary);
    p.drawText(QRect(content_.left() + 12, lineY, content_.width() - 24, content_.bottom() - lineY),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("个人名片"));
}

void MessageLayout::_paintPhoneQuote(QPainter &p) const {
    const PhoneBubble::QuoteLines q = PhoneBubble::quoteLines(*input_.message.replyTo);
    p.setPen(Qt::NoPen);
    p.setBrush(kQuoteFill);
    p.drawRoundedRect(quote_, 4, 4);
    p.setBrush(AppTheme::light.accent);
    p.drawRect(QRect(quote_.left(), quote_.top() + 4, kQuoteBar, quote_.height() - 8));
    const QFontMetrics fm(smallFont());
    QRect line(quote_.left() + kQuoteBar + 8, quote_.top() + kPhoneQuotePadV,
               quote_.width() - kQuoteBar - 16, kPhoneQuoteLine);
    p.setFont(smallFont());
    if (!q.name.isEmpty()) {
        p.setPen(AppTheme::light.textPrimary);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(q.name, Qt::ElideRight, line.width()));
        line.translate(0, kPhoneQuoteLine);
    }
    p.setPen(AppTheme::light.textSecondary);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(q.text, Qt::ElideRight, line.width()));
}

void MessageLayout::_paintStatus(QPainter &p, const BubblePaintState &state) const {
    const Message &m = input_.message;
    const PhoneBubble::Status st = PhoneBubble::statusOf(m, input_.isMine, input_.isGroup);
    const QColor grey = AppTheme::light.textSecondary;
    p.setFont(smallFont());
    switch (st.kind) {
        case PhoneBubble::Status::Kind::Sending:
            drawSpinner(p, status_, state.spinnerAngle, grey);
            break;
        case PhoneBubble::Status::Kind::Failed: {
            const QRect mark(status_.left(),
                             status_.top() + (status_.height() - kPhoneErrorIcon) / 2,
                             kPhoneErrorIcon, kPhoneErrorIcon);
            p.setPen(Qt::NoPen);
            p.setBrush(kDanger);
            p.drawEllipse(mark);
            p.setPen(Qt::white);
            p.setFont(makeFont(10, QFont::Bold));
            p.drawText(mark, Qt::AlignCenter, QStringLiteral("!"));
            p.setFont(smallFont());
            p.setPen(kDanger);
            p.drawText(status_.adjusted(kPhoneErrorIcon + 4, 0, 0, 0),
                       Qt::AlignLeft | Qt::AlignVCenter, st.text);
            break;
        }
        case PhoneBubble::Status::Kind::Read:
        case PhoneBubble::Status::Kind::Unread:
            p.setPen(st.kind == PhoneBubble::Status::Kind::Unread ? AppTheme::light.accent : grey);
            p.drawText(read_, Qt::AlignRight | Qt::AlignVCenter, st.text);
            break;
        case PhoneBubble::Status::Kind::None:
            break;
    }
}

void MessageLayout::_paintPhoneVoice(QPainter &p) const {
    p.fillPath(bubblePath(content_, input_.isMine), input_.isMine ? kMineBubble : kOtherBubble);
    const QColor ink = AppTheme::light.textPrimary;
    const int cy = content_.center().y();
    // The icon faces the sender: at the right edge for mine, the left for others'.
    const int iconW = 14;
    const int x = input_.isMine ? content_.right() - 12 - iconW : content_.left() + 12;
    if (voicePlaying_) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRect(x + 2, cy - 6, 4, 12));
        p.drawRect(QRect(x + 9, cy - 6, 4, 12));
    } else {
        // The sound-wave mark: a dot and two arcs growing outwards.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1.5));
        const int wx = input_.isMine ? x + iconW : x;
        const int start = input_.isMine ? 135 : -45;
        p.setBrush(ink);
        p.drawEllipse(QPointF(wx, cy), 1.5, 1.5);
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 3; ++i) {
            const int r = 4 * i;
            p.drawArc(QRect(wx - r, cy - r, 2 * r, 2 * r), start * 16, 90 * 16);
        }
    }
    p.setFont(smallFont());
    p.setPen(ink);
    const QRect label = input_.isMine
                            ? QRect(content_.left() + 8, content_.top(),
                                    x - 6 - content_.left() - 8, content_.height())
                            : QRect(x + iconW + 6, content_.top(),
                                    content_.right() - 8 - (x + iconW + 6), content_.height());
    const Qt::Alignment align = (input_.isMine ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p.drawText(
        QRectF(label),
        QFontMetrics(smallFont()).elidedText(shownVoiceLabel(), Qt::ElideLeft, label.width()),
        QTextOption(align));
    if (voicePlaying_) {
        const int total = std::max(1, voiceSeconds_) * 1000;
        const qreal done = std::clamp(qreal(voicePositionMs_) / qreal(total), 0.0, 1.0);
        const QRect track(content_.left() + 8, content_.bottom() - 5, content_.width() - 16,
                          kVoiceProgress);
        p.setPen(Qt::NoPen);
        p.setBrush(kProgressTrack);
        p.drawRect(track);
        p.setBrush(AppTheme::light.accent);
        p.drawRect(QRect(track.left(), track.top(), int(track.width() * done), kVoiceProgress));
    }
}

void MessageLayout::_paintPhoneFile(QPainter &p) const {
    p.setPen(Qt::NoPen);
    p.setBrush(input_.isMine ? kMineBubble : kOtherBubble);
    p.drawRoundedRect(content_, kBubbleRadius, kBubbleRadius);
    const QRect icon(content_.left() + kTextPadH, content_.center().y() - kPhoneFileIcon / 2,
                     kPhoneFileIcon - 4, kPhoneFileIcon);
    QPolygon page{icon.topLeft(), QPoint(icon.right() - 6, icon.top()),
                  QPoint(icon.right(), icon.top() + 6), icon.bottomRight(), icon.bottomLeft()};
    p.setBrush(AppTheme::light.accent);
    p.drawPolygon(page);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon{QPoint(icon.right() - 6, icon.top()),
                           QPoint(icon.right() - 6, icon.top() + 6),
                           QPoint(icon.right(), icon.top() + 6)});
    const int tx = icon.right() + 8 + 4;
    const QRect name(tx, content_.top(), content_.right() - kTextPadH - tx, content_.height());
    const QString text = input_.message.content && !input_.message.content->isEmpty()
                             ? fileName()
                             : QStringLiteral("[文件]");
    p.setFont(fileFont());
    p.setPen(fileState_ == FileState::Failed ? kDanger : AppTheme::light.textPrimary);
    p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(fileFont()).elidedText(text, Qt::ElideMiddle, name.width()));
    if (fileState_ == FileState::Downloading) {
        const QRect track(content_.left() + 8, content_.bottom() - 4, content_.width() - 16, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kProgressTrack);
        p.drawRect(track);
        p.setBrush(AppTheme::light.accent);
        p.drawRect(QRect(track.left(), track.top(),
                         int(track.width() * std::clamp(fileProgress_, 0.0, 1.0)), 2));
    }
}

void MessageLayout::_paintVideo(QPainter &p) const {
    QPainterPath clip;
    clip.addRoundedRect(content_, kBubbleRadius, kBubbleRadius);
    p.fillPath(clip, kVideoFill);
    const QPointF c = QRectF(content_).center();
    const qreal r = kVideoPlay / 2.0;
    p.setPen(QPen(QColor(255, 255, 255, 220), 2));
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal t = r * 0.45;
    p.drawPolygon(QPolygonF{QPointF(c.x() - t * 0.7, c.y() - t), QPointF(c.x() + t, c.y()),
                            QPointF(c.x() - t * 0.7, c.y() + t)});
}
