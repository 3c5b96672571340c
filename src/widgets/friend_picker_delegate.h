#pragma once

#include "widgets/painted_avatar.h"

#include <QFont>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints the friend picker's rows: letter headers on a grey band, friend rows
// with the avatar, the name and the tick (a check box first in the compact
// layout, a round check at the end otherwise). No widget per row.
class FriendPickerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FriendPickerDelegate(QAbstractItemView *view, bool compact);

    int friendRowHeight() const;
    static int headerHeight();

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void _paintCheck(QPainter &p, const QRectF &r, bool on, bool round) const;

    QAbstractItemView *view_;
    bool compact_;
    PaintedAvatar avatar_;
    QFont nameFont_;
    QFont headerFont_;
};
