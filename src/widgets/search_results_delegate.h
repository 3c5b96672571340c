#pragma once

#include <QFont>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints SearchResultsModel rows: a grey group header, or a result with its
// round avatar, the title and the detail line with the matches in the
// accent colour, and "N 条" for a chat with several matching messages.
class SearchResultsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SearchResultsDelegate(QAbstractItemView *view);

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Draws `text` on one line in `rect`, cut with an ellipsis, the ranges
    // ((start, length) pairs) in the match colour.
    static void drawHighlighted(QPainter *p, const QRect &rect, const QFont &font,
                                const QColor &color, const QString &text,
                                const QList<QPoint> &ranges);

private:
    void _request(const QString &url, int px) const;

    QPointer<QAbstractItemView> view_;
    QFont headerFont_;
    QFont titleFont_;
    QFont detailFont_;
    QFont letterFont_;
    mutable QSet<QString> requested_;
};
