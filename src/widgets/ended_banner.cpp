#include "widgets/ended_banner.h"

#include <QPainter>

#include "theme/app_theme.h"

namespace {
constexpr QColor kFill = AppTheme::argb(0xC7000000);  // black at 78 %
constexpr QColor kText = AppTheme::argb(0xFFFFFFFF);
constexpr int kRadius = 8;
constexpr int kTextPx = 14;
constexpr int kPadding = 12;
}  // namespace

EndedBannerTimings &EndedBanner::timings() {
    static EndedBannerTimings t;
    return t;
}

EndedBanner::EndedBanner(const QString &text, std::function<void()> onDone, QWidget *parent)
    : QLabel(text, parent), onDone_(std::move(onDone)) {
    setObjectName(QStringLiteral("endedBanner"));
    setAccessibleName(text);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                      .arg(kText.name())
                      .arg(kTextPx));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (done_) {
            return;
        }
        done_ = true;
        hide();
        if (onDone_) {
            onDone_();
        }
    });
}

void EndedBanner::showEvent(QShowEvent *event) {
    QLabel::showEvent(event);
    // Counted from the first showing only.
    if (!started_) {
        started_ = true;
        timer_.start(timings().visibleMs);
    }
}

void EndedBanner::paintEvent(QPaintEvent *event) {
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kFill);
        p.drawRoundedRect(rect(), kRadius, kRadius);
    }
    QLabel::paintEvent(event);
}
