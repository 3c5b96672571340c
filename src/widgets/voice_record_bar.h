#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class VoiceLevelMeter;

// What the desktop composer shows while a voice message is recorded: a red
// mark, the running time, a level meter, "取消" (also Esc) and "发送".
class VoiceRecordBar : public QWidget {
    Q_OBJECT
public:
    explicit VoiceRecordBar(QWidget *parent = nullptr);

    // Starts showing the time read from `elapsedMs` and an empty meter.
    void begin(std::function<qint64()> elapsedMs);
    void end();
    void setLevel(double level);

    QLabel *timeLabel() const { return time_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *sendButton() const { return send_; }
    // "00:07"
    static QString formatElapsed(qint64 ms);

Q_SIGNALS:
    void cancelRequested();
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _tick();

    QLabel *time_ = nullptr;
    VoiceLevelMeter *meter_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *send_ = nullptr;
    QTimer ticker_;
    std::function<qint64()> elapsed_;
};
