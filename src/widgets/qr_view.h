#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A QR code drawn square with sharp modules at any scale (also when the
// widget is rendered into a larger picture), on white.
class QrView : public QWidget {
    Q_OBJECT
public:
    QrView(int side, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return text_; }

    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int side_;
    QString text_;
    QImage modules_;  // one pixel per module, with the quiet zone
};
