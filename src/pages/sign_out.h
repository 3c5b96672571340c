#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

class AuthState;
class Router;

// "退出登录？" with "取消" and a red "确定"; on "确定", while `screen` is shown,
// the session signs out (locally even when the server is gone) and the
// stack is replaced by the sign-in screen.
QCoro::Task<> confirmSignOut(QPointer<QWidget> screen, AuthState *auth, QPointer<Router> router);
