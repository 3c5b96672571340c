#include "widgets/message_flash.h"

#include "theme/app_theme.h"
#include "theme/desktop_theme.h"
#include "widgets/timeline_view.h"

#include <QEvent>
#include <QPainter>

MessageFlash::MessageFlash(TimelineView *timeline)
    : QWidget(timeline->viewport()), timeline_(timeline) {
    setObjectName(QStringLiteral("messageFlash"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(timeline->viewport()->size());
    timeline->viewport()->installEventFilter(this);
    anim_.setStartValue(1.0);
    anim_.setEndValue(0.0);
    anim_.setDuration(DesktopTheme::messageFlashMs);
    anim_.setEasingCurve(QEasingCurve::InQuad);
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        opacity_ = v.toReal();
        update();
    });
    connect(&anim_, &QVariantAnimation::finished, this, [this] {
        id_.clear();
        hide();
    });
    connect(timeline, &TimelineView::painted, this, &MessageFlash::_follow);
    hide();
}

void MessageFlash::flash(const QString &messageId) {
    anim_.stop();
    id_ = messageId;
    opacity_ = 0;
    rect_ = QRect();
    show();
    raise();
    _follow();
}

void MessageFlash::_follow() {
    if (id_.isEmpty() || !timeline_) {
        return;
    }
    const QRect r = timeline_->rectOf(id_);
    const bool visible = r.isValid() && r.intersects(rect());
    if (visible && anim_.state() != QAbstractAnimation::Running && !timeline_->animating()) {
        anim_.start();
    }
    if (r != rect_) {
        rect_ = r;
        update();
    }
}

bool MessageFlash::eventFilter(QObject *watched, QEvent *event) {
    if (timeline_ && watched == timeline_->viewport() && event->type() == QEvent::Resize) {
        resize(timeline_->viewport()->size());
    }
    return QWidget::eventFilter(watched, event);
}

void MessageFlash::paintEvent(QPaintEvent *) {
    if (!rect_.isValid() || opacity_ <= 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopTheme::messageFlash);
    p.drawRoundedRect(QRectF(rect_).adjusted(4, 1, -4, -1), AppTheme::light.avatarRadius,
                      AppTheme::light.avatarRadius);
}
