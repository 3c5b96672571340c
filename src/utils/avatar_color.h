#pragma once

#include <QColor>
#include <QString>
#include <array>

// The eight avatar colours, in order.
inline constexpr std::array<QColor, 8> kAvatarPalette = {
    QColor(0x07, 0xC1, 0x60), QColor(0x18, 0x90, 0xFF), QColor(0xFA, 0x51, 0x51),
    QColor(0xFA, 0xAD, 0x14), QColor(0x72, 0x2E, 0xD1), QColor(0x13, 0xC2, 0xC2),
    QColor(0xEB, 0x2F, 0x96), QColor(0x52, 0xC4, 0x1A)};

// 32-bit FNV-1a over the UTF-8 bytes of `text` (offset basis 2166136261,
// prime 16777619). Unlike qHash it is unseeded and the same on every run and
// machine, so a name keeps its colour.
quint32 stableTextHash(const QString &text);

// The colour of a person or group, from its name or id: the first palette
// colour for an empty text, else palette[stableTextHash(text) % 8].
QColor avatarColorFor(const QString &text);
