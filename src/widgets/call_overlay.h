#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "pages/incoming_call_page.h"
#include "widgets/ended_banner.h"

class CallService;
enum class CallEndReason;

// Lies over every screen of the window: the screens themselves, the ringing
// invitation over all of them while a call rings here, and the outcome of
// the call that just ended at the top.
class CallOverlay : public QWidget {
    Q_OBJECT
public:
    CallOverlay(CallService &calls, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return content_; }
    IncomingCallPage *incomingLayer() const { return incoming_; }
    EndedBanner *banner() const { return banner_; }

    static QString _endedText(CallEndReason reason, int durationSecs);

    static constexpr int kBannerMargin = 16;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sync();
    void _place();

    CallService &calls_;
    QPointer<QWidget> content_;
    QPointer<IncomingCallPage> incoming_;
    QPointer<EndedBanner> banner_;
    QPointer<QWidget> focusBefore_;  // given back when the invitation goes
    bool wasEnded_ = false;
};
