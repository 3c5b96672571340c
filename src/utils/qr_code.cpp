#include "utils/qr_code.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace {

struct QrFree {
    void operator()(QRcode *c) const { QRcode_free(c); }
};

}  // namespace

QImage QrCode::image(const QString &text, int scale) {
    if (scale < 1) {
        return {};
    }
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(
        int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
        QR_ECLEVEL_M));
    if (!code) {
        return {};
    }
    const int modules = code->width;
    const int side = (modules + 2 * kQuietModules) * scale;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 of each byte is the module's colour (1 = dark).
            if (code->data[y * modules + x] & 1) {
                p.drawRect((x + kQuietModules) * scale, (y + kQuietModules) * scale, scale, scale);
            }
        }
    }
    return img;
}

QImage QrCode::fitted(const QString &text, int side) {
    const QImage one = image(text, 1);
    if (one.isNull() || side <= 0) {
        return {};
    }
    const int scale = qMax(1, side / one.width());
    const QImage sym = image(text, scale);
    QImage out(side, side, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage((side - sym.width()) / 2, (side - sym.height()) / 2, sym);
    return out;
}
