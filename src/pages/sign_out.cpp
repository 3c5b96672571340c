#include "pages/sign_out.h"

#include "router.h"
#include "state/auth_state.h"
#include "widgets/confirm_dialog.h"

#include <QDebug>
#include <exception>

QCoro::Task<> confirmSignOut(QPointer<QWidget> screen, AuthState *auth, QPointer<Router> router) {
    QString title = QStringLiteral("退出登录？");
    QString text;
    QString confirm = QStringLiteral("确定");
    QWidget *parent = screen.data();
    const bool yes =
        co_await confirmDestructive(parent, std::move(title), std::move(text), std::move(confirm));
    if (!yes || !screen) {
        co_return;
    }
    try {
        co_await auth->logout();
    } catch (const std::exception &e) {
        qInfo().noquote() << "[settings] sign-out:" << e.what();
    }
    if (screen && router) {
        router->go(QStringLiteral("/login"));
    }
}
