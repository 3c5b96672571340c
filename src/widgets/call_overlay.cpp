#include "widgets/call_overlay.h"

#include <QApplication>
#include <QResizeEvent>

#include "services/call_service.h"
#include "widgets/ended_banner.h"

CallOverlay::CallOverlay(CallService &calls, QWidget *content, IncomingFactory incoming,
                         QWidget *parent)
    : QWidget(parent), calls_(calls), incomingFactory_(std::move(incoming)), content_(content) {
    setObjectName(QStringLiteral("callOverlay"));
    if (content_) {
        content_->setParent(this);
    }
    connect(&calls_, &CallService::changed, this, &CallOverlay::_sync);
    _sync();
}

QString CallOverlay::_endedText(CallEndReason reason, int durationSecs) {
    switch (reason) {
        case CallEndReason::missed:
            return QStringLiteral("对方未接听");
        case CallEndReason::rejected:
            return QStringLiteral("对方已拒绝");
        case CallEndReason::hangup:
            return durationSecs > 0
                       ? QStringLiteral("通话结束 · ") + CallService::_fmtDuration(durationSecs)
                       : QStringLiteral("通话已取消");
        case CallEndReason::error:
            return QStringLiteral("通话异常");
    }
    return {};
}

void CallOverlay::_sync() {
    const CallState state = calls_.state();
    if (state == CallState::incomingRinging) {
        if (!incoming_ && incomingFactory_) {
            focusBefore_ = QApplication::focusWidget();
            incoming_ = incomingFactory_(calls_, this);
            if (incoming_) {
                _place();
                incoming_->show();
                incoming_->raise();
                incoming_->setFocus();
            }
        }
    } else if (incoming_) {
        // What lay under it is untouched and gets the keyboard back.
        incoming_->hide();
        incoming_->deleteLater();
        incoming_ = nullptr;
        if (focusBefore_ && content_ && content_->isAncestorOf(focusBefore_)) {
            focusBefore_->setFocus();
        } else if (content_) {
            content_->setFocus();
        }
    }

    // A new outcome replaces the one showing; the banner then keeps its own
    // time, since the service is back to idle 200 ms later.
    const bool ended = state == CallState::ended;
    if (ended && !wasEnded_ && calls_.lastEndReason()) {
        if (banner_) {
            banner_->deleteLater();
        }
        banner_ = new EndedBanner(
            _endedText(*calls_.lastEndReason(), calls_.lastDurationSecs()),
            [this] {
                calls_.consumeLastEnd();
                if (banner_) {
                    banner_->deleteLater();
                }
            },
            this);
        _place();
        banner_->show();
    }
    if (banner_) {
        banner_->raise();
    }
    wasEnded_ = ended;
}

void CallOverlay::_place() {
    if (content_) {
        content_->setGeometry(rect());
    }
    if (incoming_) {
        incoming_->setGeometry(rect());
    }
    if (banner_) {
        const int w = std::max(0, width() - 2 * kBannerMargin);
        banner_->setGeometry(kBannerMargin, kBannerMargin, w, banner_->sizeHint().height());
    }
}

void CallOverlay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}
