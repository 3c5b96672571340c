#pragma once

#include "utils/message_actions.h"
#include "widgets/bottom_sheet.h"

class QPushButton;

// A list of actions rising from the bottom, one full-width row each (red
// for destructive ones, a note under the text where given); the item
// "cancel" stands apart at the bottom. Choosing any row dismisses the sheet.
class ActionSheet : public BottomSheet {
    Q_OBJECT
public:
    ActionSheet(const QList<MessageActions::MenuItem> &items, QWidget *page);

    QPushButton *button(const QString &value) const;
    QStringList texts() const;

Q_SIGNALS:
    void chosen(const QString &value);

private:
    QList<QPushButton *> buttons_;
};
