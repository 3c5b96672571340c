#include "widgets/search_results_delegate.h"

#include "services/image_cache.h"
#include "theme/app_style.h"
#include "theme/desktop_theme.h"
#include "widgets/search_results_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace T = DesktopTheme;
using M = SearchResultsModel;

SearchResultsDelegate::SearchResultsDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , view_(view)
    , headerFont_(AppStyle::font(T::resultHeader))
    , titleFont_(AppStyle::font(T::resultTitle))
    , detailFont_(AppStyle::font(T::resultDetail))
    , letterFont_(AppStyle::font(T::avatarLetter)) {}

QSize SearchResultsDelegate::sizeHint(const QStyleOptionViewItem &,
                                      const QModelIndex &index) const {
    const bool header = M::Kind(index.data(M::KindRole).toInt()) == M::Kind::Header;
    return {0, header ? T::resultHeaderHeight : T::resultRowHeight};
}

void SearchResultsDelegate::_request(const QString &url, int px) const {
    const QString key = url + QLatin1Char('@') + QString::number(px);
    if (requested_.contains(key)) {
        return;
    }
    requested_.insert(key);
    QPointer<QAbstractItemView> view = view_;
    ImageCache::instance().load(url, px).then([view](const QImage &img) {
        if (view && !img.isNull()) {
            view->viewport()->update();
        }
    });
}

void SearchResultsDelegate::drawHighlighted(QPainter *p, const QRect &rect, const QFont &font,
                                            const QColor &color, const QString &text,
                                            const QList<QPoint> &ranges) {
    const QFontMetrics fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, rect.width());
    // Matches beyond the cut end where the ellipsis begins.
    const int kept = shown == text ? int(text.size()) : int(shown.size()) - 1;
    QList<QTextLayout::FormatRange> formats;
    for (const QPoint &r : ranges) {
        const int start = r.x();
        const int end = std::min(kept, r.x() + r.y());
        if (start >= end) {
            continue;
        }
        QTextLayout::FormatRange f;
        f.start = start;
        f.length = end - start;
        f.format.setForeground(T::resultMatch);
        formats.append(f);
    }
    QTextLayout layout(shown, font);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(rect.width());
    }
    layout.endLayout();
    p->setPen(color);
    const qreal y = rect.top() + (rect.height() - fm.height()) / 2.0;
    layout.draw(p, QPointF(rect.left(), y));
}

void SearchResultsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (M::Kind(index.data(M::KindRole).toInt()) == M::Kind::Header) {
        p->setFont(headerFont_);
        p->setPen(T::resultHeader.color);
        p->drawText(r.adjusted(T::rowPadding, 0, -T::rowPadding, 0),
                    Qt::AlignLeft | Qt::AlignBottom, index.data(M::TitleRole).toString());
        p->restore();
        return;
    }
    const bool current = view_ && view_->currentIndex() == index;
    // A list fed by a search field never takes the focus itself.
    const bool keyed = view_ && (view_->hasFocus() || view_->focusPolicy() == Qt::NoFocus);
    if (current && keyed) {
        p->fillRect(r, T::rowSelected);
    } else if (option.state & QStyle::State_MouseOver) {
        p->fillRect(r, T::rowHover);
    }

    const QRectF avatar(r.left() + T::rowPadding, r.top() + (r.height() - T::resultAvatar) / 2.0,
                        T::resultAvatar, T::resultAvatar);
    QImage picture;
    const QString url = index.data(M::AvatarUrlRole).toString();
    if (!url.isEmpty()) {
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const int px = qRound(T::resultAvatar * dpr);
        if (auto hit = ImageCache::instance().cached(url, px)) {
            picture = *hit;
        } else {
            _request(url, px);
        }
    }
    QPainterPath circle;
    circle.addEllipse(avatar);
    p->save();
    p->setClipPath(circle);
    if (!picture.isNull()) {
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawImage(avatar, picture);
    } else {
        p->fillRect(avatar, index.data(M::AvatarColorRole).value<QColor>());
        p->setFont(letterFont_);
        p->setPen(T::avatarLetter.color);
        p->drawText(avatar, Qt::AlignCenter, index.data(M::InitialRole).toString());
    }
    p->restore();

    const int left = int(avatar.right()) + T::rowGap;
    int right = r.right() - T::rowPadding;
    const int count = index.data(M::CountRole).toInt();
    if (count > 1) {
        const QString n = QStringLiteral("%1 条").arg(count);
        const int w = QFontMetrics(detailFont_).horizontalAdvance(n);
        p->setFont(detailFont_);
        p->setPen(T::resultDetail.color);
        p->drawText(QRect(right - w, r.top(), w, r.height() / 2 + 4),
                    Qt::AlignRight | Qt::AlignBottom, n);
        right -= w + T::rowGap / 2;
    }
    const QString detail = index.data(M::DetailRole).toString();
    const int lineH = T::resultAvatar / 2 + 2;
    const auto titleRanges = index.data(M::TitleRangesRole).value<QList<QPoint>>();
    if (detail.isEmpty()) {
        drawHighlighted(p, QRect(left, r.top(), right - left, r.height()), titleFont_,
                        T::resultTitle.color, index.data(M::TitleRole).toString(), titleRanges);
    } else {
        const int top = r.top() + (r.height() - 2 * lineH) / 2;
        drawHighlighted(p, QRect(left, top, right - left, lineH), titleFont_, T::resultTitle.color,
                        index.data(M::TitleRole).toString(), titleRanges);
        drawHighlighted(p, QRect(left, top + lineH, r.right() - T::rowPadding - left, lineH),
                        detailFont_, T::resultDetail.color, detail,
                        index.data(M::DetailRangesRole).value<QList<QPoint>>());
    }
    p->restore();
}
