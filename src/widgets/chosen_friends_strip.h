#pragma once

#include "models/user_record.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

class FriendPickerModel;

// The strip of chosen friends above the picker's list, in the order they
// were chosen: the avatar with a small × badge; clicking one unchooses it.
class ChosenFriendsStrip : public QListView {
    Q_OBJECT
public:
    ChosenFriendsStrip(const FriendPickerModel &friends, QWidget *parent = nullptr);

    void setIds(const QStringList &ids);
    QStringList ids() const;
    // The friend's avatar rectangle inside a cell, and its × badge.
    static QRect avatarRect(const QRect &cell);

Q_SIGNALS:
    void removeRequested(const QString &id);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Model;
    Model *model_;
};
