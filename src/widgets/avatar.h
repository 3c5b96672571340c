#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A person's or group's picture: a rounded square of `side` pixels. An
// absolute http(s) URL is loaded through the shared image cache and cropped
// to fill; while it loads, when it fails and without a URL a placeholder is
// drawn: the first character of the name on a tint of the accent colour, or
// a person icon when the name is blank.
class Avatar : public QWidget {
    Q_OBJECT
public:
    // `url` must be absolute; pass media paths through UploadService::resolve.
    Avatar(const QString &url, const QString &name, int side, QWidget *parent = nullptr);
    explicit Avatar(QWidget *parent = nullptr) : Avatar(QString(), QString(), 40, parent) {}

    void setSource(const QString &url, const QString &name);
    void setSide(int side);
    int side() const { return side_; }
    QString url() const { return url_; }
    QString name() const { return name_; }
    // Whether the picture (not the placeholder) is drawn.
    bool showsPicture() const { return !picture_.isNull(); }

    // The placeholder's text: the first user-perceived character of the
    // trimmed name, upper-cased; empty when the name is blank.
    static QString initialOf(const QString &name);
    // Draws an avatar into `rect` (for painted lists that hold no widgets).
    static void paint(QPainter &p, const QRectF &rect, const QImage &picture, const QString &name);

    QSize sizeHint() const override { return {side_, side_}; }

Q_SIGNALS:
    void pictureLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _load();

    QString url_;
    QString name_;
    int side_;
    QImage picture_;
    quint64 request_ = 0;  // a newer source makes older loads stale
};
