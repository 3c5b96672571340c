#include "widgets/moment_card_layout.h"

#include "services/upload_service.h"
#include "theme/app_style.h"
#include "theme/moments_theme.h"
#include "utils/link_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace M = MomentsTheme;

namespace {

// Wraps `text` to `width`; lines stand `lineHeight` times the font's height apart.
MomentCardLayout::Text wrapped(const QString &text, const QFont &font, int width, qreal lineHeight,
                               const QList<QTextLayout::FormatRange> &formats = {}) {
    MomentCardLayout::Text out;
    out.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    out.layout->setTextOption(option);
    out.layout->setFormats(formats);
    const QFontMetricsF fm(font);
    const qreal step = fm.height() * lineHeight;
    const qreal lead = (step - fm.height()) / 2;
    qreal y = 0;
    out.layout->beginLayout();
    while (true) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + lead));
        y += step;
    }
    out.layout->endLayout();
    out.height = qCeil(y);
    return out;
}

QTextLayout::FormatRange range(int start, int length, const QColor &color, const QFont *font) {
    QTextLayout::FormatRange r;
    r.start = start;
    r.length = length;
    r.format.setForeground(color);
    if (font) {
        r.format.setFont(*font);
    }
    return r;
}

}  // namespace

const MomentCardLayout::Fonts &MomentCardLayout::Fonts::standard() {
    static const Fonts fonts{AppStyle::font(M::name),        AppStyle::font(M::content),
                             AppStyle::font(M::time),        AppStyle::font(M::count),
                             AppStyle::font(M::commentName), AppStyle::font(M::commentText)};
    return fonts;
}

QStringList MomentCardLayout::picturesOf(const MomentRecord &moment) {
    QStringList out;
    for (const MomentRecord::Media &m : moment.media()) {
        if (m.type == QLatin1String("image") && out.size() < M::maxPictures) {
            const QString url = UploadService::resolve(m.url);
            if (!url.isEmpty()) {
                out.append(url);
            }
        }
    }
    return out;
}

QString MomentCardLayout::videoOf(const MomentRecord &moment) {
    for (const MomentRecord::Media &m : moment.media()) {
        if (m.type == QLatin1String("video")) {
            return UploadService::resolve(m.url);
        }
    }
    return {};
}

MomentCardLayout::MomentCardLayout(const MomentRecord &moment, int width, bool own)
    : width_(width) {
    const Fonts &f = Fonts::standard();
    const int inner = std::max(1, width - 2 * M::padding);
    int y = M::padding;

    avatar_ = QRect(M::padding, y, M::avatar, M::avatar);
    nickname_ = moment.nickname();
    avatarUrl_ = UploadService::resolve(moment.avatarUrl());
    const int nameLeft = avatar_.right() + 1 + M::gap;
    const QFontMetrics nameFm(f.name);
    const int nameW = std::min(nameFm.horizontalAdvance(nickname_), width - M::padding - nameLeft);
    name_ =
        QRect(nameLeft, y + (M::avatar - nameFm.height()) / 2, std::max(0, nameW), nameFm.height());
    y += M::avatar + M::gap;

    const QString text = moment.content();
    if (!text.isEmpty()) {
        QList<QTextLayout::FormatRange> formats;
        QList<Text::Link> links;
        int pos = 0;
        for (const LinkText::Run &run : LinkText::split(text)) {
            if (run.isLink) {
                formats.append(range(pos, int(run.text.size()), M::link, nullptr));
                links.append({pos, int(run.text.size()), run.text});
            }
            pos += int(run.text.size());
        }
        content_ = wrapped(text, f.content, inner, M::contentLineHeight, formats);
        content_.links = links;
        content_.origin = QPoint(M::padding, y);
        y += content_.height + M::gap;
    }

    pictures_ = picturesOf(moment);
    const int n = int(pictures_.size());
    if (n == 1) {
        const int w = std::min(M::singleWidth, inner);
        pictureRects_.append(QRect(M::padding, y, w, M::singleHeight * w / M::singleWidth));
        pictureRadius_ = M::singleRadius;
        y += pictureRects_.first().height() + M::gap;
    } else if (n > 1) {
        // Three to a row (two for four pictures), shrunk a little when the
        // column is narrower than three tiles.
        const int cols = n == 2 || n == 4 ? 2 : 3;
        const int tile = std::max(1, std::min(n <= 4 ? M::tileFew : M::tileMany,
                                              (inner - (cols - 1) * M::tileGap) / cols));
        for (int i = 0; i < n; ++i) {
            pictureRects_.append(QRect(M::padding + (i % cols) * (tile + M::tileGap),
                                       y + (i / cols) * (tile + M::tileGap), tile, tile));
        }
        pictureRadius_ = M::tileRadius;
        y = pictureRects_.last().bottom() + 1 + M::gap;
    } else if (QString v = videoOf(moment); !v.isEmpty()) {
        video_ = std::move(v);
        const int w = std::min(M::videoWidth, inner);
        videoRect_ = QRect(M::padding, y, w, M::videoHeight * w / M::videoWidth);
        y += videoRect_.height() + M::gap;
    }

    // Footer: the time on the left (painted by the delegate, it changes with
    // the clock), then delete, like and comment on the right.
    footer_ = QRect(M::padding, y, inner, M::footerHeight);
    liked_ = moment.liked();
    const int likes = moment.likeCount();
    const int comments = moment.commentCount();
    likeCount_ = likes > 0 ? QString::number(likes) : QString();
    commentCount_ = comments > 0 ? QString::number(comments) : QString();
    const QFontMetrics countFm(f.count);
    auto button = [&](int right, const QString &label) {
        const int w = M::footerIcon + (label.isEmpty() ? 0 : 4 + countFm.horizontalAdvance(label));
        return QRect(right - w - 4, y, w + 8, M::footerHeight);
    };
    comment_ = button(footer_.right() + 1, commentCount_);
    like_ = button(comment_.left() - M::footerSpacing + 8, likeCount_);
    if (own) {
        remove_ = button(like_.left() - M::footerSpacing + 8, QString());
    }
    y += M::footerHeight;

    // Likes and the first comments.
    const int boxInner = inner - 2 * M::boxPadding;
    QStringList names;
    for (const MomentRecord::Like &l : moment.likes()) {
        if (!l.nickname.isEmpty()) {
            names.append(l.nickname);
        }
    }
    int by = 0;
    if (!names.isEmpty() || likes > 0) {
        // The heart is painted by the delegate in the indent.
        const QString line =
            QStringLiteral("♥ ") + (names.isEmpty()
                                        ? QString::number(likes) + QStringLiteral(" 人觉得不错")
                                        : names.join(QStringLiteral(", ")));
        Text t = wrapped(line, f.commentText, boxInner, 1.2,
                         {range(0, 1, M::heart, nullptr),
                          range(2, int(line.size()) - 2, M::commentName.color, &f.commentName)});
        t.origin = QPoint(M::padding + M::boxPadding, by);
        by += t.height + M::boxLineGap;
        boxLines_.push_back(std::move(t));
        boxHasLikes_ = true;
    }
    const QList<CommentRecord> all = moment.comments();
    for (int i = 0; i < all.size() && i < M::commentsShown; ++i) {
        const QString who = all[i].nickname();
        const QString prefix = who + QStringLiteral(": ");
        Text t = wrapped(prefix + all[i].content(), f.commentText, boxInner, 1.2,
                         {range(0, int(prefix.size()), M::commentName.color, &f.commentName)});
        t.origin = QPoint(M::padding + M::boxPadding, by);
        by += t.height + M::boxLineGap;
        boxLines_.push_back(std::move(t));
    }
    if (all.size() > M::commentsShown) {
        const QString more = QStringLiteral("查看全部 %1 条评论").arg(all.size());
        Text t = wrapped(more, f.commentText, boxInner, 1.2,
                         {range(0, int(more.size()), M::link, nullptr)});
        t.origin = QPoint(M::padding + M::boxPadding, by);
        by += t.height + M::boxLineGap;
        boxLines_.push_back(std::move(t));
    }
    if (!boxLines_.empty()) {
        y += M::gap / 2;
        const int h = by - M::boxLineGap + 2 * M::boxPadding;
        box_ = QRect(M::padding, y, inner, h);
        for (Text &t : boxLines_) {
            t.origin.ry() += y + M::boxPadding;
        }
        y += h;
    }
    height_ = y + M::padding;
}

QString MomentCardLayout::_linkAt(const Text &text, const QPoint &pos) const {
    if (!text.layout || text.links.isEmpty()) {
        return {};
    }
    const QPointF local = pos - text.origin;
    for (int i = 0; i < text.layout->lineCount(); ++i) {
        const QTextLine line = text.layout->lineAt(i);
        if (!line.rect().contains(local)) {
            continue;
        }
        const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        for (const Text::Link &l : text.links) {
            if (at >= l.start && at < l.start + l.length) {
                return l.url;
            }
        }
    }
    return {};
}

MomentCardLayout::Hit MomentCardLayout::hitTest(const QPoint &pos) const {
    if (avatar_.contains(pos) || name_.contains(pos)) {
        return {Part::author, -1, {}};
    }
    for (int i = 0; i < pictureRects_.size(); ++i) {
        if (pictureRects_[i].contains(pos)) {
            return {Part::picture, i, {}};
        }
    }
    if (videoRect_.contains(pos)) {
        return {Part::video, -1, {}};
    }
    if (like_.contains(pos)) {
        return {Part::like, -1, {}};
    }
    if (comment_.contains(pos)) {
        return {Part::comment, -1, {}};
    }
    if (!remove_.isEmpty() && remove_.contains(pos)) {
        return {Part::remove, -1, {}};
    }
    if (const QString url = _linkAt(content_, pos); !url.isEmpty()) {
        return {Part::link, -1, url};
    }
    if (box_.contains(pos)) {
        return {Part::comments, -1, {}};
    }
    return {};
}

void MomentCardLayout::paintTexts(QPainter &p, const QPoint &origin) const {
    const Fonts &f = Fonts::standard();
    p.setFont(f.name);
    p.setPen(M::name.color);
    p.drawText(name_.translated(origin), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f.name).elidedText(nickname_, Qt::ElideRight, name_.width()));
    p.setPen(M::content.color);
    if (content_.layout) {
        content_.layout->draw(&p, origin + content_.origin);
    }
    if (!box_.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(M::boxFill);
        p.drawRoundedRect(box_.translated(origin), M::boxRadius, M::boxRadius);
        p.setPen(M::commentText.color);
        for (const Text &t : boxLines_) {
            t.layout->draw(&p, origin + t.origin);
        }
    }
}
