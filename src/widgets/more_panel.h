#pragma once

#include "theme/icons.h"

#include <QList>
#include <QWidget>
#include <functional>

class QToolButton;

// One entry of the more panel: its icon, its label and what it does.
struct MoreAction {
    Icons::Kind icon;
    QString label;
    std::function<void()> action;
};

// The grid under the phone composer: four columns of white rounded tiles,
// each an icon with its label under it. Arrow keys move between the tiles.
class MorePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kHeight = 200;

    explicit MorePanel(QList<MoreAction> actions, QWidget *parent = nullptr);

    const QList<MoreAction> &actions() const { return actions_; }
    QToolButton *tile(const QString &label) const;
    // Runs the entry with this label; false when there is none.
    bool trigger(const QString &label);

private:
    QList<MoreAction> actions_;
    QList<QToolButton *> tiles_;
};
