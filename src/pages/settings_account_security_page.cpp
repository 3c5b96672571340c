#include "pages/settings_account_security_page.h"

#include "pages/settings_page.h"
#include "pages/sign_out.h"
#include "router.h"
#include "theme/app_style.h"
#include "theme/settings_icons.h"
#include "theme/settings_theme.h"
#include "utils/async.h"
#include "widgets/notice.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace S = SettingsTheme;

namespace {

SettingsRow *notOffered(QWidget *page, const QString &label, const char *name, bool danger) {
    SettingsRow::Options o;
    o.danger = danger;
    auto *row = new SettingsRow(label, o);
    row->setObjectName(QString::fromLatin1(name));
    QObject::connect(row, &SettingsRow::activated, page, [page, label] {
        Notice::show(page, label + QStringLiteral(" 功能开发中"), Notice::timings().notOfferedMs);
    });
    return row;
}

}  // namespace

SettingsAccountSecurityPage::SettingsAccountSecurityPage(Router *router, AuthState &auth,
                                                         QWidget *parent)
    : SettingsPageFrame(QStringLiteral("账号安全"), parent) {
    setObjectName(QStringLiteral("settingsAccountSecurityPage"));
    closeOnBack(this, router);

    auto *one = new SettingsGroup;
    one->addRow(routeRow(QStringLiteral("实名认证"), QStringLiteral("/settings/identity-verify"),
                         router, "identityRow"));
    one->addRow(notOffered(this, QStringLiteral("解除限制"), "unrestrictRow", false));
    addGroup(one);
    auto *two = new SettingsGroup;
    two->addRow(notOffered(this, QStringLiteral("修改登录密码"), "passwordRow", false));
    two->addRow(notOffered(this, QStringLiteral("设备锁"), "deviceLockRow", false));
    addGroup(two);
    auto *three = new SettingsGroup;
    three->addRow(notOffered(this, QStringLiteral("注销账号"), "deleteAccountRow", true));
    addGroup(three);

    auto *four = new SettingsGroup;
    SettingsRow::Options danger;
    danger.danger = true;
    danger.centred = true;
    auto *logout = new SettingsRow(QStringLiteral("退出登录"), danger);
    logout->setObjectName(QStringLiteral("logoutRow"));
    QPointer<QWidget> self(this);
    QPointer<Router> r(router);
    AuthState *a = &auth;
    connect(logout, &SettingsRow::activated, this,
            [self, a, r] { startDetached(confirmSignOut(self, a, r), "[settings] "); });
    four->addRow(logout);
    addGroup(four);
}

SettingsIdentityVerifyPage::SettingsIdentityVerifyPage(Router *router, QWidget *parent)
    : SettingsPageFrame(QStringLiteral("实名认证"), parent) {
    setObjectName(QStringLiteral("settingsIdentityVerifyPage"));
    closeOnBack(this, router);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(S::groupSpacing);
    layout->addSpacing(S::pagePadding * 3);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("verifiedIcon"));
    icon->setPixmap(
        SettingsIcons::pixmap(SettingsIcons::Kind::verified, S::bigIcon, S::bigIconColor));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("实名认证功能开发中"));
    title->setObjectName(QStringLiteral("identityTitle"));
    AppStyle::setTextStyle(title, S::emptyTitle);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *line = new QLabel(QStringLiteral("上线后将支持身份证、人脸识别等多种认证方式"));
    line->setObjectName(QStringLiteral("identityLine"));
    AppStyle::setTextStyle(line, S::emptyLine);
    layout->addWidget(line, 0, Qt::AlignHCenter);
    box->setAccessibleName(title->text());
    addGroup(box);
}
