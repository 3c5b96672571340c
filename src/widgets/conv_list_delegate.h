#pragma once

#include <QFont>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints one conversation row of ConvListModel: round avatar (picture or
// coloured initial) with the muted red dot, pin, name, time, the draft or
// mention marker, the preview and the unread badge, over the open row's or
// the hovered row's background. No widget per row.
class ConvListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ConvListDelegate(QAbstractItemView *view);

    // The conversation open in the chat area, highlighted.
    void setSelectedKey(const QString &key);
    QString selectedKey() const { return selectedKey_; }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Starts loading a picture once; the view repaints when it arrives.
    void _request(const QString &url, int px) const;

    QPointer<QAbstractItemView> view_;
    QString selectedKey_;
    QFont nameFont_;
    QFont timeFont_;
    QFont previewFont_;
    QFont letterFont_;
    QFont badgeFont_;
    mutable QSet<QString> requested_;
};
