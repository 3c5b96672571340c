#include "pages/moment_cover_header.h"

#include "services/image_cache.h"
#include "theme/app_style.h"
#include "theme/moment_icons.h"
#include "theme/moments_theme.h"
#include "widgets/avatar.h"
#include "widgets/progress_ring.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace M = MomentsTheme;

namespace {

QToolButton *coverButton(QWidget *parent, const char *name, MomentIcons::Kind kind,
                         const QString &label) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(MomentIcons::icon(kind, M::headerIcon, Qt::white));
    b->setIconSize(QSize(M::headerIcon, M::headerIcon));
    b->setToolTip(label);
    b->setAccessibleName(label);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

MomentCoverHeader::MomentCoverHeader(bool mine, QWidget *parent)
    : QWidget(parent)
    , mine_(mine)
    , avatar_(new Avatar(QString(), QString(), M::coverAvatar, this))
    , ring_(new ProgressRing(this)) {
    setObjectName(QStringLiteral("momentCover"));
    setFixedHeight(M::coverHeight);
    setAccessibleName(mine ? QStringLiteral("相册封面，点击更换") : QStringLiteral("相册封面"));
    ring_->setFixedSize(M::ringSide * 2, M::ringSide * 2);
    ring_->hide();
    if (mine_) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        reminders_ = coverButton(this, "momentReminders", MomentIcons::Kind::bell,
                                 QStringLiteral("消息提醒"));
        compose_ = coverButton(this, "momentCompose", MomentIcons::Kind::camera,
                               QStringLiteral("发布朋友圈"));
        connect(reminders_, &QToolButton::clicked, this, &MomentCoverHeader::remindersRequested);
        connect(compose_, &QToolButton::clicked, this, &MomentCoverHeader::composeRequested);
    }
}

void MomentCoverHeader::setProfile(const QString &coverUrl, const QString &nickname,
                                   const QString &avatarUrl) {
    nickname_ = nickname;
    avatar_->setSource(avatarUrl, nickname);
    if (coverUrl != coverUrl_) {
        coverUrl_ = coverUrl;
        cover_ = {};
        coverFailed_ = false;
        const quint64 request = ++request_;
        if (!coverUrl.isEmpty()) {
            QPointer<MomentCoverHeader> self(this);
            ImageCache::instance().load(coverUrl, 0).then([self, request](const QImage &img) {
                if (self && request == self->request_) {
                    self->cover_ = img;
                    self->coverFailed_ = img.isNull();
                    self->update();
                }
            });
        }
    }
    update();
}

void MomentCoverHeader::setUploading(bool uploading) {
    ring_->setVisible(uploading);
}

void MomentCoverHeader::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    avatar_->move(width() - M::padding - M::coverAvatar, height() - M::padding - M::coverAvatar);
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
    if (compose_) {
        compose_->move(width() - M::padding - compose_->sizeHint().width(), M::padding);
        reminders_->move(compose_->x() - M::gap - reminders_->sizeHint().width(), M::padding);
    }
}

void MomentCoverHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    if (!coverUrl_.isEmpty() && !cover_.isNull()) {
        const QSizeF src = cover_.size();
        const qreal s = std::max(r.width() / src.width(), r.height() / src.height());
        const QSizeF shown(r.width() / s, r.height() / s);
        p.drawImage(r, cover_,
                    QRectF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                           shown.width(), shown.height()));
    } else if (!coverUrl_.isEmpty()) {
        p.fillRect(r, M::coverLoading);
    } else {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, M::coverTop);
        g.setColorAt(1, M::coverBottom);
        p.fillRect(r, g);
        if (mine_) {
            p.setPen(Qt::white);
            p.setFont(AppStyle::font(AppTheme::light.bodyMedium));
            p.drawText(r, Qt::AlignCenter, QStringLiteral("点击更换相册封面"));
        }
    }
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0.5, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 110));
    p.fillRect(r, shade);
    const QFont font = AppStyle::font(M::coverName);
    p.setFont(font);
    const QRect nameRect(M::padding, height() - M::padding - M::coverAvatar,
                         width() - 3 * M::padding - M::coverAvatar, M::coverAvatar);
    const QString name = QFontMetrics(font).elidedText(nickname_, Qt::ElideRight, nameRect.width());
    p.setPen(QColor(0, 0, 0, 120));
    p.drawText(nameRect.translated(1, 1), Qt::AlignRight | Qt::AlignVCenter, name);
    p.setPen(M::coverName.color);
    p.drawText(nameRect, Qt::AlignRight | Qt::AlignVCenter, name);
}

void MomentCoverHeader::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (mine_) {
        Q_EMIT changeCoverRequested();
    }
}

void MomentCoverHeader::keyPressEvent(QKeyEvent *event) {
    if (mine_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space)) {
        Q_EMIT changeCoverRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
