#pragma once

// Reads QR codes in a picture with zbar, as a phone's camera app would:
// the texts of every symbol found. Tests that include this link zbar.

#include <zbar.h>

#include <QImage>
#include <QStringList>

namespace tovi_test {

using namespace zbar;  // NOLINT(google-build-using-namespace): its C API lives there in C++

inline QStringList decodeQr(const QImage &picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    bytes.reserve(grey.width() * grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        bytes.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    }
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(grey.width()), unsigned(grey.height()));
    zbar_image_set_data(image, bytes.constData(), unsigned(bytes.size()), nullptr);
    QStringList out;
    if (zbar_scan_image(scanner, image) > 0) {
        for (const zbar_symbol_t *s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
            out << QString::fromUtf8(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)));
        }
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return out;
}

}  // namespace tovi_test
