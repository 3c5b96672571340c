#pragma once

#include <QListView>

class GroupMemberDelegate;
class GroupMemberModel;

// The member chips of a group, wrapped in rows and as tall as they need
// (the panel around it scrolls). A click on a chip's × asks to remove the
// member, a right click or the menu key asks for the chip's menu, a click on
// the "邀请" chip (or Enter on it) asks to invite; Delete on a removable chip
// asks to remove it.
class GroupMemberGrid : public QListView {
    Q_OBJECT
public:
    explicit GroupMemberGrid(QWidget *parent = nullptr);

    GroupMemberModel *chipModel() const { return model_; }
    // The height the chips need at `width`.
    int heightFor(int width) const;

Q_SIGNALS:
    void kickRequested(const QString &userId);
    void menuRequested(const QString &userId, const QPoint &globalPos);
    void addRequested();
    void removeTileClicked();
    // A plain click (or Enter) on a member's chip.
    void memberClicked(const QString &userId);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _fit();
    void _activate(const QModelIndex &index);

    GroupMemberModel *model_ = nullptr;
    GroupMemberDelegate *delegate_ = nullptr;
    bool pressedKick_ = false;
};
