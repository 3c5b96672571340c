#include "demo_art.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QtEndian>
#include <cmath>

namespace {
QByteArray png(const QImage &img) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}
}  // namespace

QByteArray DemoArt::avatarPng(quint32 seed) {
    QRandomGenerator rng(seed);
    const QColor fg = QColor::fromHsv(int(rng.bounded(360)), 150 + int(rng.bounded(80)),
                                      170 + int(rng.bounded(60)));
    QImage img(160, 160, QImage::Format_ARGB32);
    img.fill(QColor(245, 245, 240));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fg);
    const int cell = 24, origin = 20;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            if (rng.bounded(2)) {
                p.drawRoundedRect(origin + x * cell, origin + y * cell, cell, cell, 4, 4);
                p.drawRoundedRect(origin + (4 - x) * cell, origin + y * cell, cell, cell, 4, 4);
            }
    p.end();
    return png(img);
}

QByteArray DemoArt::scenePng(quint32 seed, int width, int height) {
    QRandomGenerator rng(seed);
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int hue = int(rng.bounded(360));
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(hue, 90, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 255));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 150));
    const int r = height / 10 + int(rng.bounded(height / 10));
    p.drawEllipse(QPoint(int(rng.bounded(width)), height / 4), r, r);
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        const int base = height / 2 + layer * height / 8;
        hills.moveTo(0, height);
        hills.lineTo(0, base);
        for (int x = 0; x <= width; x += width / 8)
            hills.lineTo(x, base - int(rng.bounded(height / 5)));
        hills.lineTo(width, height);
        hills.closeSubpath();
        p.setBrush(QColor::fromHsv((hue + 120) % 360, 80 + layer * 40, 160 - layer * 35));
        p.drawPath(hills);
    }
    p.end();
    return png(img);
}

QByteArray DemoArt::voiceWav(int seconds, int hz) {
    const int rate = 16000;
    const int samples = rate * seconds;
    QByteArray data(qsizetype(samples) * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double env = std::sin(M_PI * i / samples);
        const auto v = qint16(9000 * env * std::sin(2 * M_PI * hz * i / rate));
        qToLittleEndian(v, data.data() + 2 * qsizetype(i));
    }
    QByteArray h("RIFF");
    auto u32 = [&h](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        h.append(b, 4);
    };
    auto u16 = [&h](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        h.append(b, 2);
    };
    u32(quint32(36 + data.size()));
    h += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    h += "data";
    u32(quint32(data.size()));
    return h + data;
}
