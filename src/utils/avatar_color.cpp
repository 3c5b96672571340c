#include "utils/avatar_color.h"

quint32 stableTextHash(const QString &text) {
    quint32 h = 2166136261u;
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

QColor avatarColorFor(const QString &text) {
    if (text.isEmpty()) {
        return kAvatarPalette.front();
    }
    return kAvatarPalette.at(stableTextHash(text) % kAvatarPalette.size());
}
