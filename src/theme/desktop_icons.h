#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Line icons of the desktop window and the favourites list, drawn from SVG
// in any colour and size.
namespace DesktopIcons {

enum class Kind {
    pin,
    chats,
    chatsFilled,
    contacts,
    contactsFilled,
    moments,
    momentsFilled,
    settings,
    settingsFilled,
    newWindow,
    minimise,
    maximise,
    restore,
    close,
    chevron,
    tune,
    bookmark,
    image,
    mic,
    video,
    document,
    snippet,
    trash,
    back,
    muted,
    search,
    chevronUp,
    chevronDown,
    calendar,
};

QPixmap pixmap(Kind kind, int side, const QColor &color, qreal dpr = 2.0);
QIcon icon(Kind kind, int side, const QColor &color);

}  // namespace DesktopIcons
