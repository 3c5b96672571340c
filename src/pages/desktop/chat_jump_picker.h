#pragma once

#include <QDate>
#include <QFrame>
#include <optional>

class QCalendarWidget;
class QPushButton;

// The popup of the find bar's calendar button: a month calendar (arrows move
// the day, Enter picks it, Esc closes) and "回到第一条消息". Days after today
// and before the chat's first message, when it is known, cannot be picked.
// Days are Beijing calendar days, as the timeline's day labels.
class ChatJumpPicker : public QFrame {
    Q_OBJECT
public:
    explicit ChatJumpPicker(QWidget *parent = nullptr);

    // Opens below `anchor` with `selected` chosen; `first` is the date of the
    // chat's first message when it is known.
    void popup(QWidget *anchor, QDate selected, std::optional<QDate> first);
    QCalendarWidget *calendar() const { return calendar_; }
    QPushButton *firstButton() const { return first_; }

Q_SIGNALS:
    // A day was picked (its first millisecond), or the first message asked for.
    void dayPicked(qint64 dayStartMs);
    void firstPicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCalendarWidget *calendar_ = nullptr;
    QPushButton *first_ = nullptr;
};
