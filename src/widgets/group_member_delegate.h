#pragma once

#include "widgets/painted_avatar.h"

#include <QFont>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints the chips of GroupMemberModel: a round avatar with the role badge
// at its lower right, the red × of a removable member at its upper right,
// and the name beneath; the last chip may be the grey "+" of "邀请".
class GroupMemberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GroupMemberDelegate(QAbstractItemView *view);

    // Where the × of a chip sits inside the chip's rectangle.
    static QRect kickRect(const QRect &chip);
    static QRect avatarRect(const QRect &chip);

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    PaintedAvatar avatar_;
    QFont nameFont_;
    QFont badgeFont_;
};
