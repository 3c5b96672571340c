#include "theme/tray_logo.h"

#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QPainter>
#include <QPixmap>

namespace TrayLogo {

namespace {

// Panels ask for any of these; each is drawn at its size so edges stay sharp.
constexpr int kSides[] = {16, 22, 24, 32, 48, 64, 128};
// The dot covers the upper right corner, as unread dots do on other icons.
constexpr qreal kDotShare = 0.42;

QPixmap drawn(int side, bool unread) {
    const auto &s = AppTheme::session;
    const int radius = qMax(1, side * s.loginLogoRadius / s.loginLogo);
    const int inner = qMax(1, side * s.loginIcon / s.loginLogo);
    QPixmap out = Icons::appLogo(side, radius, inner, 1.0);
    if (unread) {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal d = side * kDotShare;
        p.setPen(QPen(AppTheme::light.buttonText, qMax(1.0, side / 16.0)));
        p.setBrush(AppTheme::danger);
        p.drawEllipse(QRectF(side - d - 0.5, 0.5, d, d));
    }
    return out;
}

}  // namespace

QIcon icon(bool unread) {
    QIcon out;
    for (const int side : kSides) {
        out.addPixmap(drawn(side, unread));
    }
    return out;
}

}  // namespace TrayLogo
