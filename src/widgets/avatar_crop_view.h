#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

// Picks the square part of a picture that becomes the avatar: the picture
// under a fixed square frame, moved by dragging or the arrow keys and
// zoomed with the wheel or +/-. The frame is always covered by the picture.
class AvatarCropView : public QWidget {
    Q_OBJECT
public:
    explicit AvatarCropView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return image_; }
    // The framed square, `side` pixels on each side.
    QImage cropped(int side) const;
    // The part of the picture (in its own pixels) inside the frame.
    QRectF sourceRect() const;
    qreal zoom() const { return zoom_; }
    void setZoom(qreal zoom);
    // Moves the picture by `delta` screen pixels (kept covering the frame).
    void pan(QPointF delta);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF _frame() const;
    // Screen pixels per picture pixel.
    qreal _scale() const;
    void _clamp();

    QImage image_;
    qreal zoom_ = 1.0;
    QPointF centre_;  // the picture point under the frame's centre
    QPointF dragFrom_;
};
