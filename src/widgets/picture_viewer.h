#pragma once

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QStringList>

class QToolButton;

// A picture over a dark backdrop: fitted to the window at first, zoomed with
// the wheel (or + and -), moved by dragging; a click on the picture, Escape or
// "关闭" closes it. The picture can be copied or saved.
class PictureViewer : public QDialog {
    Q_OBJECT
public:
    static constexpr qreal kMinZoom = 0.1;
    static constexpr qreal kMaxZoom = 8.0;
    static constexpr qreal kWheelStep = 1.25;

    explicit PictureViewer(QString url, QWidget *parent = nullptr);

    // Opens a viewer over `parent`'s window (non-blocking); it deletes itself.
    static PictureViewer *showFor(QWidget *parent, const QString &url);
    // The same over several pictures, starting at `index`; Left and Right
    // (or the side buttons) step through them.
    static PictureViewer *showGallery(QWidget *parent, const QStringList &urls, int index);

    void setGallery(const QStringList &urls, int index);
    const QStringList &gallery() const { return gallery_; }
    int index() const { return index_; }
    // Moves by `delta` pictures; false at either end.
    bool step(int delta);

    QString url() const { return url_; }
    const QImage &image() const { return image_; }
    bool failed() const { return failed_; }
    qreal zoom() const { return zoom_; }
    QPointF pan() const { return pan_; }
    QRectF pictureRect() const;
    void setImage(const QImage &img);
    void zoomBy(qreal factor, const QPointF &around);
    void copyToClipboard() const;
    // Writes the picture to `path`; true on success.
    bool saveTo(const QString &path) const;

Q_SIGNALS:
    void imageReady();
    void saved(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _load();
    void _save();
    qreal _fitScale() const;
    QToolButton *_button(const QString &tip, const QString &glyph);

    QString url_;
    QImage image_;
    bool failed_ = false;
    qreal zoom_ = 1.0;  // relative to the fitted size
    QPointF pan_;
    QPointF pressPos_;
    QPointF panAtPress_;
    bool dragged_ = false;
    bool pressed_ = false;
    QList<QToolButton *> buttons_;
    QStringList gallery_;
    int index_ = 0;
    QToolButton *previous_ = nullptr;
    QToolButton *next_ = nullptr;
};
