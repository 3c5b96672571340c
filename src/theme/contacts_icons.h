#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the contact screens, drawn from small SVGs in the
// requested colour.
namespace ContactsIcons {

enum class Kind {
    addFriend,
    createGroup,
    qrCode,
    scan,
    lock,
    more,
    refresh,
    plus,
    group,
    close,
    download
};

QPixmap pixmap(Kind kind, int side, const QColor &color, qreal dpr = 2.0);
QIcon icon(Kind kind, int side, const QColor &color);

}  // namespace ContactsIcons
