#include "pages/desktop/contacts_tab_bar.h"

#include "theme/app_style.h"
#include "theme/contacts_theme.h"
#include "theme/desktop_theme.h"

#include <QPainter>

namespace C = ContactsTheme;
namespace T = DesktopTheme;

ContactsTabBar::ContactsTabBar(QWidget *parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("contactsTabs"));
    setAccessibleName(QStringLiteral("通讯录分类"));
    setExpanding(true);
    setDrawBase(false);
    setDocumentMode(true);
    setStyleSheet(
        QStringLiteral("QTabBar::tab { height: %1px; padding: 0 6px; border: none;"
                       " color: %2; font-size: 13px; }"
                       "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; }")
            .arg(C::tabBarHeight)
            .arg(AppStyle::css(AppTheme::light.textSecondary),
                 AppStyle::css(AppTheme::light.accent)));
}

void ContactsTabBar::setBadge(int tab, int count) {
    while (badges_.size() <= tab) {
        badges_.append(0);
    }
    if (badges_.at(tab) != count) {
        badges_[tab] = count;
        const QString base = tabText(tab);
        setAccessibleName(QStringLiteral("通讯录分类"));
        setTabToolTip(tab, count > 0 ? base + QStringLiteral("：") + QString::number(count) +
                                           QStringLiteral(" 条")
                                     : base);
        update();
    }
}

int ContactsTabBar::badge(int tab) const {
    return tab < badges_.size() ? badges_.at(tab) : 0;
}

void ContactsTabBar::paintEvent(QPaintEvent *event) {
    QTabBar::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = AppStyle::font({T::badgeTextSize - 1, QFont::Medium, T::badgeText});
    p.setFont(f);
    for (int i = 0; i < count() && i < badges_.size(); ++i) {
        if (badges_.at(i) <= 0) {
            continue;
        }
        const QString text =
            badges_.at(i) > 99 ? QStringLiteral("99+") : QString::number(badges_.at(i));
        const QRect tab = tabRect(i);
        QFont tabFont = font();
        tabFont.setPixelSize(13);  // as the style sheet sets it
        const int textW = QFontMetrics(tabFont).horizontalAdvance(tabText(i));
        const int w = qMax(C::tabBadgeHeight, QFontMetrics(f).horizontalAdvance(text) + 8);
        const QRectF pill(qMin(tab.center().x() + textW / 2.0 + 2.0, tab.right() - w - 1.0),
                          tab.top() + 2, w, C::tabBadgeHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(T::badgeRed);
        p.drawRoundedRect(pill, C::tabBadgeHeight / 2.0, C::tabBadgeHeight / 2.0);
        p.setPen(T::badgeText);
        p.drawText(pill, Qt::AlignCenter, text);
    }
}
