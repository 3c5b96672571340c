#pragma once

#include <QAbstractListModel>
#include <QStringList>

// A grid of emoji texts (the built-in set or the recently used ones). Each
// cell's text is also what screen readers say.
class EmojiPanelEmojiModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit EmojiPanelEmojiModel(QObject *parent = nullptr);

    void setEmoji(const QStringList &emoji);
    const QStringList &emoji() const { return emoji_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList emoji_;
};
