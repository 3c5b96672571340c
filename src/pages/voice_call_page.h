#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class Avatar;
class CallService;
class QLabel;
class QPushButton;
class Router;

// The call in progress, full window on a dark background: who, the state or
// the running duration, and mute, hang-up and loudspeaker. Opened with a user
// id it places the call to that user unless one is already under way; it
// closes itself about one frame after the call ends, or, when the call
// failed, once the reason has been on screen for a moment.
class VoiceCallPage : public QWidget {
    Q_OBJECT
public:
    VoiceCallPage(CallService &calls, Router &router, QString id, QString name,
                  QWidget *parent = nullptr);

    QString peerId() const { return id_; }
    bool kickedOff() const { return kickedOff_; }

    // The status line for the service's state.
    static QString statusText(const CallService &calls);

    static QString micRefusedText() { return QStringLiteral("需要麦克风权限"); }
    static constexpr int kMicRefusedNoticeMs = 4000;
    // How long a failed call's reason stays before the screen closes by itself
    // ("挂断" closes it at once).
    static constexpr int kFailureShownMs = 3000;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _kickoff();
    void _rebuild();
    void _close();

    CallService &calls_;
    Router &router_;
    QString id_;
    QString name_;
    bool kickedOff_ = false;
    bool closing_ = false;
    std::optional<bool> shownMuted_;  // what the buttons show now
    std::optional<bool> shownLoud_;
    QString failure_;  // the reason a failed call ended, kept past the return to idle
    Avatar *avatar_ = nullptr;
    QLabel *nameLabel_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *mute_ = nullptr;
    QPushButton *hangup_ = nullptr;
    QPushButton *speaker_ = nullptr;
};
