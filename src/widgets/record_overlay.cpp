#include "widgets/record_overlay.h"

#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QPainter>

namespace {
const QColor kBox = AppTheme::argb(0xB3191919);
const QColor kCancelBox = AppTheme::argb(0xCCB83B3B);
constexpr int kIcon = 56;
constexpr qreal kPulseLow = 0.85;
}  // namespace

RecordOverlay::RecordOverlay(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recordOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kSide, kSide);
    setAccessibleName(QStringLiteral("正在录音"));
    pulse_.setStartValue(kPulseLow);
    pulse_.setEndValue(1.0);
    pulse_.setDuration(kPulseMs);
    pulse_.setLoopCount(1);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Back and forth: each run ends by turning round.
    connect(&pulse_, &QVariantAnimation::finished, this, [this] {
        if (!isVisible()) {
            return;
        }
        pulse_.setDirection(pulse_.direction() == QAbstractAnimation::Forward
                                ? QAbstractAnimation::Backward
                                : QAbstractAnimation::Forward);
        pulse_.start();
    });
    hide();
}

void RecordOverlay::setState(int seconds, bool cancelZone) {
    seconds_ = seconds;
    cancelZone_ = cancelZone;
    setAccessibleDescription(hint());
    update();
}

void RecordOverlay::showOver(bool on) {
    if (!on) {
        pulse_.stop();
        hide();
        return;
    }
    _place();
    raise();
    show();
    pulse_.setDirection(QAbstractAnimation::Forward);
    pulse_.start();
}

QString RecordOverlay::timeText() const {
    return QStringLiteral("%1:%2")
        .arg(seconds_ / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds_ % 60, 2, 10, QLatin1Char('0'));
}

QString RecordOverlay::hint() const {
    return cancelZone_ ? QStringLiteral("松开 取消") : QStringLiteral("上滑取消");
}

void RecordOverlay::_place() {
    if (QWidget *p = parentWidget()) {
        move((p->width() - width()) / 2, p->height() - kBottomOffset - height());
    }
}

void RecordOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cancelZone_ ? kCancelBox : kBox);
    p.drawRoundedRect(QRectF(rect()), 12, 12);

    const qreal scale = cancelZone_ ? 1.0 : pulse_.currentValue().toReal();
    const int side = int(kIcon * (scale > 0 ? scale : 1.0));
    const QPixmap icon = Icons::pixmap(cancelZone_ ? Icons::Kind::trash : Icons::Kind::mic, side,
                                       Qt::white, devicePixelRatioF());
    const QRect iconRect((width() - side) / 2, 22 + (kIcon - side) / 2, side, side);
    p.drawPixmap(iconRect, icon);

    QFont f = font();
    f.setPixelSize(AppTheme::light.bodyMedium.pixelSize);
    p.setFont(f);
    p.setPen(Qt::white);
    if (!cancelZone_) {
        p.drawText(QRect(0, 84, width(), 22), Qt::AlignCenter, timeText());
    }
    p.drawText(QRect(0, 110, width(), 24), Qt::AlignCenter, hint());
}
