#include "pages/incoming_call_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/call_pages.h"
#include "services/call_service.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "utils/async.h"
#include "widgets/avatar.h"

using namespace CallUi;

IncomingCallPage::IncomingCallPage(CallService &calls, QWidget *parent)
    : QWidget(parent), calls_(calls) {
    setObjectName(QStringLiteral("incomingCallPage"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(kSideMargin, kIncomingTopMargin, kSideMargin, kIncomingBottomMargin);
    root->setSpacing(0);
    avatar_ = new Avatar(QString(), QString(), kAvatarSide, this);
    avatar_->setObjectName(QStringLiteral("callAvatar"));
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("callName"));
    name_->setAlignment(Qt::AlignHCenter);
    name_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                             .arg(kForeground.name())
                             .arg(kNamePx));
    auto *caption = new QLabel(QStringLiteral("邀请你语音通话"), this);
    caption->setAlignment(Qt::AlignHCenter);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                               .arg(kSecondary.name(QColor::HexArgb))
                               .arg(kStatusPx));
    root->addWidget(avatar_, 0, Qt::AlignHCenter);
    root->addSpacing(kAvatarToName);
    root->addWidget(name_);
    root->addSpacing(kNameToStatus);
    root->addWidget(caption);
    root->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kIncomingButtonGap);
    buttons->addStretch(1);
    buttons->addWidget(
        roundButton(QStringLiteral("拒绝"), QStringLiteral("callReject"), &reject_, this));
    buttons->addWidget(
        roundButton(QStringLiteral("接听"), QStringLiteral("callAccept"), &accept_, this));
    buttons->addStretch(1);
    root->addLayout(buttons);
    paintRound(reject_, kHangupRed, Glyph::hangup, kForeground);
    paintRound(accept_, kAnswerGreen, Glyph::answer, kForeground);

    connect(reject_, &QPushButton::clicked, this, [this] { calls_.reject(); });
    connect(accept_, &QPushButton::clicked, this,
            [this] { startDetached(calls_.acceptIncoming(), "[call] "); });
    connect(&calls_, &CallService::changed, this, &IncomingCallPage::_rebuild);
    _rebuild();
}

void IncomingCallPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!fetched_) {
        fetched_ = true;
        _fetchAvatar();
    }
}

void IncomingCallPage::_fetchAvatar() {
    const QString peer = calls_.peerId().value_or(QString());
    if (peer.isEmpty()) {
        return;
    }
    QPointer<IncomingCallPage> self(this);
    UserService::profile(peer).then(
        [self](const std::optional<UserRecord> &user) {
            if (!self || !user) {
                return;
            }
            const QString url = user->avatarUrl();
            if (!url.isEmpty()) {  // a profile without a picture keeps the invitation's
                self->fetchedAvatarUrl_ = url;
                self->_rebuild();
            }
        },
        [](const std::exception &) {});  // the invitation's picture stays
}

void IncomingCallPage::_rebuild() {
    QString name = calls_.peerName().value_or(QString());
    if (name.isEmpty()) {
        name = unknownCaller();
    }
    name_->setText(name);
    const std::optional<QString> url = fetchedAvatarUrl_ ? fetchedAvatarUrl_ : calls_.peerAvatar();
    avatar_->setSource(UploadService::resolve(url), name);
}

void IncomingCallPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
}
