#include "widgets/qr_view.h"

#include "utils/qr_code.h"

#include <QPainter>

QrView::QrView(int side, QWidget *parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("二维码"));
}

void QrView::setText(const QString &text) {
    text_ = text;
    modules_ = QrCode::image(text, 1);
    setAccessibleDescription(text);
    update();
}

void QrView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (modules_.isNull()) {
        return;
    }
    // Nearest-neighbour scaling keeps every module a crisp square.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(rect()), modules_);
}
