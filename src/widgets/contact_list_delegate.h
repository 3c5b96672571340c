#pragma once

#include "widgets/painted_avatar.h"

#include <QFont>
#include <QModelIndex>
#include <QStyledItemDelegate>
#include <utility>

class QAbstractItemView;

// Paints ContactListModel rows and reports clicks on their buttons; no
// widget per row. A click elsewhere on the row is the view's own click.
class ContactListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ContactListDelegate(QAbstractItemView *view);

    // Where the buttons of a row sit, first to last.
    QList<QRect> actionRects(const QRect &row, const QStringList &actions) const;

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Whether the last click was on a button (the view reports it as a row
    // click too); reading it forgets it.
    bool takeActionHit() { return std::exchange(actionHit_, false); }

Q_SIGNALS:
    // Button `action` (its index in ActionsRole) of the row was clicked.
    void actionClicked(const QModelIndex &index, int action);

private:
    QAbstractItemView *view_;
    PaintedAvatar avatar_;
    QFont nameFont_;
    QFont subFont_;
    QFont buttonFont_;
    QFont statusFont_;
    bool actionHit_ = false;
};
