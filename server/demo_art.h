#pragma once

#include <QByteArray>
#include <QColor>

// Pictures for the demo data, drawn without fonts so no GUI session is needed.
class DemoArt {
public:
    // A symmetric 5 x 5 pattern on a soft background, seeded by the user id.
    static QByteArray avatarPng(quint32 seed);
    // A small landscape (sky, sun, hills) for chats and moments.
    static QByteArray scenePng(quint32 seed, int width = 640, int height = 480);
    // A short 16 kHz mono WAV tone standing in for a voice clip.
    static QByteArray voiceWav(int seconds, int hz);
};
