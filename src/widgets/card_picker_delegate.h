#pragma once

#include <QStyledItemDelegate>

// One row of the card and forward pickers: avatar, name, an optional second
// line and, when the model gives a check state, a check box at the right.
class CardPickerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSubtitleRole = Qt::UserRole + 1;
    static constexpr int kAvatarUrlRole = Qt::UserRole + 2;  // loadable URL or empty

    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
