#pragma once

#include "models/moment_record.h"
#include "widgets/sheet.h"

#include <QPointer>

class BusyButton;
class MomentsFeedState;
class QLineEdit;
class QListWidget;

// "评论": the moment's comments (kept current while open) and a field to
// write one; Enter or "发送" sends it. A comment the user may delete is
// deleted with Delete or from its context menu, after a confirmation.
class MomentCommentDialog : public Sheet {
    Q_OBJECT
public:
    MomentCommentDialog(MomentsFeedState *state, QString momentId, QWidget *parent = nullptr);

    QListWidget *comments() const { return list_; }
    QLineEdit *field() const { return field_; }
    BusyButton *sendButton() const { return send_; }

    void send();
    void deleteComment(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _fill();

    QPointer<MomentsFeedState> state_;
    QString momentId_;
    QListWidget *list_;
    QLineEdit *field_;
    BusyButton *send_;
};
