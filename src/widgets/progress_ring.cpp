#include "widgets/progress_ring.h"

#include "theme/app_theme.h"

#include <QPainter>

namespace {
constexpr int kFrameMs = 33;
constexpr int kStepDegrees = 12;
constexpr int kArcDegrees = 270;
}  // namespace

ProgressRing::ProgressRing(QWidget *parent, QColor color) : QWidget(parent), color_(color) {
    const int side = AppTheme::session.progressRing;
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("加载中"));
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
}

void ProgressRing::showEvent(QShowEvent *event) {
    timer_.start();
    QWidget::showEvent(event);
}

void ProgressRing::hideEvent(QHideEvent *event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void ProgressRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int stroke = AppTheme::session.progressRingStroke;
    QPen pen(color_, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    p.drawArc(r, -angle_ * 16, kArcDegrees * 16);
}
