#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Line icons of the settings, profile and diagnostics screens.
namespace SettingsIcons {

enum class Kind { bell, shield, bug, key, refresh, copy, replay, verified, info };

QPixmap pixmap(Kind kind, int side, const QColor &color, qreal dpr = 2.0);
QIcon icon(Kind kind, int side, const QColor &color);

}  // namespace SettingsIcons
