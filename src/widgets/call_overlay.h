#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "widgets/ended_banner.h"

class CallService;
enum class CallEndReason;

// Lies over every screen of the window: the screens themselves, the ringing
// invitation over all of them while a call rings here, and the outcome of
// the call that just ended at the top. The invitation is a screen, so the
// root hands in what builds it.
class CallOverlay : public QWidget {
    Q_OBJECT
public:
    // Builds the ringing invitation as a child of `parent`.
    using IncomingFactory = std::function<QWidget *(CallService &calls, QWidget *parent)>;

    CallOverlay(CallService &calls, QWidget *content, IncomingFactory incoming,
                QWidget *parent = nullptr);

    QWidget *content() const { return content_; }
    QWidget *incomingLayer() const { return incoming_; }
    EndedBanner *banner() const { return banner_; }

    static QString _endedText(CallEndReason reason, int durationSecs);

    static constexpr int kBannerMargin = 16;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sync();
    void _place();

    CallService &calls_;
    IncomingFactory incomingFactory_;
    QPointer<QWidget> content_;
    QPointer<QWidget> incoming_;
    QPointer<EndedBanner> banner_;
    QPointer<QWidget> focusBefore_;  // given back when the invitation goes
    bool wasEnded_ = false;
};
