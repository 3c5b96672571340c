#include "widgets/avatar_crop_view.h"

#include "theme/settings_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

namespace S = SettingsTheme;

namespace {
constexpr qreal kZoomStep = 1.1;
constexpr qreal kKeyStep = 10;
constexpr qreal kFrameShare = 0.8;  // of the view's shorter side
}  // namespace

AvatarCropView::AvatarCropView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("avatarCropView"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setMinimumSize(S::cropViewSide, S::cropViewSide);
    setAccessibleName(QStringLiteral("裁剪头像"));
    setAccessibleDescription(QStringLiteral("拖动或用方向键移动图片，滚轮或 +/- 缩放"));
}

QSize AvatarCropView::sizeHint() const {
    return {S::cropViewSide, S::cropViewSide};
}

void AvatarCropView::setImage(const QImage &image) {
    image_ = image;
    zoom_ = 1.0;
    centre_ = QPointF(image.width() / 2.0, image.height() / 2.0);
    _clamp();
    update();
}

QRectF AvatarCropView::_frame() const {
    const qreal side = qMin(width(), height()) * kFrameShare;
    return {(width() - side) / 2.0, (height() - side) / 2.0, side, side};
}

qreal AvatarCropView::_scale() const {
    if (image_.isNull()) {
        return 1.0;
    }
    // At zoom 1 the picture's shorter side just fills the frame.
    const qreal fit = _frame().width() / qMin(image_.width(), image_.height());
    return fit * zoom_;
}

QRectF AvatarCropView::sourceRect() const {
    const qreal side = _frame().width() / _scale();
    return {centre_.x() - side / 2, centre_.y() - side / 2, side, side};
}

void AvatarCropView::_clamp() {
    if (image_.isNull()) {
        return;
    }
    const qreal half = _frame().width() / _scale() / 2;
    centre_.setX(qBound(half, centre_.x(), image_.width() - half));
    centre_.setY(qBound(half, centre_.y(), image_.height() - half));
}

void AvatarCropView::setZoom(qreal zoom) {
    zoom_ = qBound(1.0, zoom, S::cropMaxZoom);
    _clamp();
    update();
}

void AvatarCropView::pan(QPointF delta) {
    centre_ -= delta / _scale();
    _clamp();
    update();
}

QImage AvatarCropView::cropped(int side) const {
    if (image_.isNull()) {
        return {};
    }
    QImage out(side, side, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, side, side), image_, sourceRect());
    return out;
}

void AvatarCropView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    if (!image_.isNull()) {
        const qreal s = _scale();
        const QRectF frame = _frame();
        const QPointF origin = frame.center() - centre_ * s;
        p.drawImage(QRectF(origin, QSizeF(image_.width() * s, image_.height() * s)), image_);
        QPainterPath shade;
        shade.addRect(QRectF(rect()));
        shade.addRect(frame);
        shade.setFillRule(Qt::OddEvenFill);
        p.fillPath(shade, S::cropShade);
        p.setPen(QPen(hasFocus() ? S::focusRing : S::cropFrame, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
    }
}

void AvatarCropView::mousePressEvent(QMouseEvent *e) {
    dragFrom_ = e->position();
    setCursor(Qt::ClosedHandCursor);
}

void AvatarCropView::mouseMoveEvent(QMouseEvent *e) {
    if (e->buttons() & Qt::LeftButton) {
        pan(e->position() - dragFrom_);
        dragFrom_ = e->position();
    }
}

void AvatarCropView::mouseReleaseEvent(QMouseEvent *) {
    setCursor(Qt::OpenHandCursor);
}

void AvatarCropView::wheelEvent(QWheelEvent *e) {
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) {
        setZoom(zoom_ * std::pow(kZoomStep, steps));
    }
    e->accept();
}

void AvatarCropView::keyPressEvent(QKeyEvent *e) {
    switch (e->key()) {
        case Qt::Key_Left:
            pan({kKeyStep, 0});
            return;
        case Qt::Key_Right:
            pan({-kKeyStep, 0});
            return;
        case Qt::Key_Up:
            pan({0, kKeyStep});
            return;
        case Qt::Key_Down:
            pan({0, -kKeyStep});
            return;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            setZoom(zoom_ * kZoomStep);
            return;
        case Qt::Key_Minus:
            setZoom(zoom_ / kZoomStep);
            return;
        default:
            QWidget::keyPressEvent(e);
    }
}

void AvatarCropView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _clamp();
}
