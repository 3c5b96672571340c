#include "pages/scan_page.h"

#include "theme/app_style.h"
#include "theme/contacts_icons.h"
#include "theme/desktop_theme.h"

#include <QLabel>
#include <QVBoxLayout>

ScanPage::ScanPage(Router *router, QWidget *parent)
    : PageFrame(QStringLiteral("扫一扫"), router, parent) {
    setObjectName(QStringLiteral("scanPage"));
    auto *icon = new QLabel;
    icon->setPixmap(ContactsIcons::pixmap(ContactsIcons::Kind::qrCode, DesktopTheme::emptyChatIcon,
                                          DesktopTheme::emptyChatIconColor, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto *line = new QLabel(QStringLiteral("桌面端暂不支持扫一扫"));
    line->setObjectName(QStringLiteral("scanUnsupported"));
    line->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(line, AppTheme::light.titleSmall);
    auto *hint = new QLabel(QStringLiteral("请在手机端 App 内使用此功能"));
    hint->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(hint, AppTheme::light.bodySmall);
    bodyLayout()->addStretch(1);
    bodyLayout()->addWidget(icon);
    bodyLayout()->addSpacing(DesktopTheme::emptyStateSpacing);
    bodyLayout()->addWidget(line);
    bodyLayout()->addWidget(hint);
    bodyLayout()->addStretch(2);
}
