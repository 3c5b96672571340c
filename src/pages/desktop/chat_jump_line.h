#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The line over the timeline while a jump pages back: "正在加载聊天记录…
// 已加载 N 条" and 取消 (Esc in the chat does the same).
class ChatJumpLine : public QWidget {
    Q_OBJECT
public:
    explicit ChatJumpLine(QWidget *parent = nullptr);

    QLabel *label() const { return label_; }
    QToolButton *cancelButton() const { return cancel_; }
    void setFetched(int messages);

Q_SIGNALS:
    void cancelled();

private:
    QLabel *label_ = nullptr;
    QToolButton *cancel_ = nullptr;
};
