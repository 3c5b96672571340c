#pragma once

#include <QWidget>

class ChatFind;
class QLabel;
class QLineEdit;
class QToolButton;

// The find bar over a chat's timeline (Ctrl+F): the field, "2/5" (or
// "无结果"), previous and next, the calendar (按日期查找) and close. Enter goes to the previous
// (older) match, Shift+Enter to the next, Up and Down too; Esc closes.
class ChatFindBar : public QWidget {
    Q_OBJECT
public:
    ChatFindBar(ChatFind *find, QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    QLabel *positionLabel() const { return position_; }
    QToolButton *previousButton() const { return previous_; }
    QToolButton *nextButton() const { return next_; }
    QToolButton *closeButton() const { return close_; }
    QToolButton *dateButton() const { return date_; }

    // Shows the bar with `text` (the field's old text when empty), focused.
    void open(const QString &text = {});

Q_SIGNALS:
    void closed();
    // The calendar button was pressed (or Alt+D in the field).
    void dateRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _sync();

    ChatFind *find_;
    QLineEdit *field_ = nullptr;
    QLabel *position_ = nullptr;
    QToolButton *previous_ = nullptr;
    QToolButton *next_ = nullptr;
    QToolButton *close_ = nullptr;
    QToolButton *date_ = nullptr;
};
