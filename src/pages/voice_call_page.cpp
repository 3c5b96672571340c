#include "pages/voice_call_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/call_pages.h"
#include "router.h"
#include "services/call_service.h"
#include "services/upload_service.h"
#include "utils/async.h"
#include "widgets/avatar.h"
#include "widgets/notice.h"

using namespace CallUi;

VoiceCallPage::VoiceCallPage(CallService &calls, Router &router, QString id, QString name,
                             QWidget *parent)
    : QWidget(parent), calls_(calls), router_(router), id_(std::move(id)), name_(std::move(name)) {
    setObjectName(QStringLiteral("voiceCallPage"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kBottomMargin);
    root->setSpacing(0);
    avatar_ = new Avatar(QString(), QString(), kAvatarSide, this);
    avatar_->setObjectName(QStringLiteral("callAvatar"));
    nameLabel_ = new QLabel(this);
    nameLabel_->setObjectName(QStringLiteral("callName"));
    nameLabel_->setAlignment(Qt::AlignHCenter);
    nameLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                                  .arg(kForeground.name())
                                  .arg(kNamePx));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("callStatus"));
    status_->setAlignment(Qt::AlignHCenter);
    status_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                               .arg(kSecondary.name(QColor::HexArgb))
                               .arg(kStatusPx));

    root->addWidget(avatar_, 0, Qt::AlignHCenter);
    root->addSpacing(kAvatarToName);
    root->addWidget(nameLabel_);
    root->addSpacing(kNameToStatus);
    root->addWidget(status_);
    root->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kCallButtonGap);
    buttons->addStretch(1);
    buttons->addWidget(
        roundButton(QStringLiteral("静音"), QStringLiteral("callMute"), &mute_, this));
    buttons->addWidget(
        roundButton(QStringLiteral("挂断"), QStringLiteral("callHangup"), &hangup_, this));
    buttons->addWidget(
        roundButton(QStringLiteral("免提"), QStringLiteral("callSpeaker"), &speaker_, this));
    buttons->addStretch(1);
    root->addLayout(buttons);
    paintRound(hangup_, kHangupRed, Glyph::hangup, kForeground);

    connect(mute_, &QPushButton::clicked, this,
            [this] { startDetached(calls_.toggleMute(), "[call] "); });
    connect(hangup_, &QPushButton::clicked, this, [this] {
        if (closing_) {
            _close();  // the call is over; only its reason was showing
        } else {
            calls_.hangup();
        }
    });
    connect(speaker_, &QPushButton::clicked, this,
            [this] { startDetached(calls_.toggleSpeaker(), "[call] "); });
    connect(&calls_, &CallService::changed, this, &VoiceCallPage::_rebuild);
    _rebuild();
    // After the first frame, as the screen appears.
    QTimer::singleShot(0, this, &VoiceCallPage::_kickoff);
}

QString VoiceCallPage::statusText(const CallService &calls) {
    switch (calls.state()) {
        case CallState::idle:
            return {};
        case CallState::outgoingRinging:
            return QStringLiteral("正在等待对方接听...");
        case CallState::incomingRinging:
            return QStringLiteral("来电中");
        case CallState::connecting:
            return QStringLiteral("正在连接...");
        case CallState::connected:
            return calls.durationLabel();
        case CallState::ended:
            return QStringLiteral("通话结束");
    }
    return {};
}

void VoiceCallPage::_kickoff() {
    if (kickedOff_) {
        return;
    }
    kickedOff_ = true;
    if (calls_.state() == CallState::idle && !id_.isEmpty()) {
        QPointer<VoiceCallPage> self(this);
        calls_.startOutgoing(id_, name_)
            .then(
                [self](bool placed) {
                    if (!self || placed) {
                        return;
                    }
                    Notice::show(self->window(), micRefusedText(), kMicRefusedNoticeMs);
                    if (self->router_.currentPage() == self.data()) {
                        self->router_.pop();
                    }
                },
                [](const std::exception &) {});
    }
    _rebuild();
}

void VoiceCallPage::_rebuild() {
    if (!failure_.isEmpty()) {
        return;  // a failed call stays as it was, with its reason, until the screen closes
    }
    QString shown = calls_.peerName().value_or(QString());
    if (shown.isEmpty()) {
        shown = name_;
    }
    if (shown.isEmpty()) {
        shown = id_;
    }
    nameLabel_->setText(shown);
    avatar_->setSource(UploadService::resolve(calls_.peerAvatar()), shown);
    if (calls_.state() == CallState::ended && calls_.lastFailure()) {
        failure_ = CallService::failureText(*calls_.lastFailure());
        mute_->setEnabled(false);
        speaker_->setEnabled(false);
    }
    status_->setText(failure_.isEmpty() ? statusText(calls_) : failure_);

    // The duration ticks every second: the buttons are drawn again only
    // when what they show changes.
    const bool muted = calls_.muted();
    if (shownMuted_ != muted) {
        shownMuted_ = muted;
        paintRound(mute_, muted ? kLightFill : kTranslucentFill, muted ? Glyph::micOff : Glyph::mic,
                   muted ? kDarkIcon : kForeground);
    }
    const bool loud = calls_.speakerOn();
    if (shownLoud_ != loud) {
        shownLoud_ = loud;
        paintRound(speaker_, loud ? kLightFill : kTranslucentFill,
                   loud ? Glyph::speakerLoud : Glyph::speakerLow, loud ? kDarkIcon : kForeground);
    }

    if (kickedOff_ && calls_.state() == CallState::ended && !closing_) {
        closing_ = true;
        QTimer::singleShot(failure_.isEmpty() ? 0 : kFailureShownMs, this, &VoiceCallPage::_close);
    }
}

void VoiceCallPage::_close() {
    if (router_.currentPage() == this && router_.depth() > 1) {
        router_.pop();
    }
}

void VoiceCallPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
}
