#pragma once

#include <QTimer>
#include <QWidget>

class HoldToTalkBar;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The phone chat's composer row, left to right: the voice toggle, the text
// field (one to five lines; Enter breaks the line) or in voice mode the
// hold-to-talk bar, the emoji toggle, and "+" (the more panel) or "发送" once
// the field holds text. Holding the bar records; sliding more than
// kCancelDistance up before letting go cancels. The same gesture works from
// the keyboard: hold Space on the bar, Esc or Up cancels.
class PhoneChatInput : public QWidget {
    Q_OBJECT
public:
    enum class Panel { none, emoji, more };
    static constexpr int kCancelDistance = 60;
    static constexpr int kMaxLines = 5;
    static constexpr int kTickMs = 1000;

    explicit PhoneChatInput(QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return field_; }
    HoldToTalkBar *holdBar() const { return hold_; }
    QToolButton *voiceToggle() const { return voice_; }
    QToolButton *emojiToggle() const { return emoji_; }
    QToolButton *moreToggle() const { return more_; }
    QPushButton *sendButton() const { return send_; }

    bool voiceMode() const { return voiceMode_; }
    void setVoiceMode(bool on);
    // Which panel the page shows under the row (the toggles' icons follow it).
    void setPanel(Panel panel);
    Panel panel() const { return panel_; }
    bool hasText() const;
    QString text() const;
    void setText(const QString &text);
    // The emoji panel's keys: at the end of the text, cursor put at the end.
    void appendText(const QString &text);
    void removeLastCharacter();

    // The hold gesture; the bar's mouse and keys call these, tests too.
    bool recording() const { return recording_; }
    int recSeconds() const { return recSeconds_; }
    bool cancelZone() const { return cancelZone_; }
    void pressHold();
    // How far the pointer is above where the hold began.
    void moveHold(int upwards);
    // Ends the hold; `interrupted` counts as cancelled.
    void releaseHold(bool interrupted = false);

Q_SIGNALS:
    void sendRequested(const QString &trimmed);
    void panelToggled(Panel panel);
    void voiceModeChanged(bool on);
    void holdStarted();
    void holdProgress();  // recSeconds or cancelZone changed
    void holdEnded(bool cancelled);

private:
    void _sync();
    void _fitField();

    QToolButton *voice_ = nullptr;
    QStackedWidget *middle_ = nullptr;
    QPlainTextEdit *field_ = nullptr;
    HoldToTalkBar *hold_ = nullptr;
    QToolButton *emoji_ = nullptr;
    QToolButton *more_ = nullptr;
    QPushButton *send_ = nullptr;
    bool voiceMode_ = false;
    Panel panel_ = Panel::none;
    bool recording_ = false;
    bool cancelZone_ = false;
    int recSeconds_ = 0;
    QTimer ticker_;
};

// "按住 说话": reports the press, the distance slid up and the release to its input.
class HoldToTalkBar : public QWidget {
    Q_OBJECT
public:
    explicit HoldToTalkBar(PhoneChatInput *input, QWidget *parent = nullptr);
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    PhoneChatInput *input_;
    int pressY_ = 0;
};
