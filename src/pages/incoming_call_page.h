#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class Avatar;
class CallService;
class QLabel;
class QPushButton;

// The ringing invitation, filling the window over whatever screen is open:
// the caller, "邀请你语音通话", refuse and answer. It reads the caller's own
// profile once for a current picture.
class IncomingCallPage : public QWidget {
    Q_OBJECT
public:
    explicit IncomingCallPage(CallService &calls, QWidget *parent = nullptr);

    const std::optional<QString> &fetchedAvatarUrl() const { return fetchedAvatarUrl_; }

    static QString unknownCaller() { return QStringLiteral("未知用户"); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _fetchAvatar();
    void _rebuild();

    CallService &calls_;
    std::optional<QString> fetchedAvatarUrl_;
    bool fetched_ = false;
    Avatar *avatar_ = nullptr;
    QLabel *name_ = nullptr;
    QPushButton *reject_ = nullptr;
    QPushButton *accept_ = nullptr;
};
