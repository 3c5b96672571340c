#pragma once

#include <QImage>
#include <QString>

// QR codes drawn with libqrencode (8-bit mode, error correction level M).
class QrCode {
public:
    // The quiet zone readers need around the symbol, in modules.
    static constexpr int kQuietModules = 4;

    // The symbol as an image of side (modules + 2 × quiet zone) × `scale`
    // pixels, black on white; a null image when the text cannot be encoded
    // (too long for a QR code).
    static QImage image(const QString &text, int scale = 1);
    // The same fitted into a square of `side` pixels (whole pixels per module,
    // centred on white).
    static QImage fitted(const QString &text, int side);
};
