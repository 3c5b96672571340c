#pragma once

#include <QTimer>
#include <QWidget>

class AuthState;
class Router;

struct SplashTimings {
    // Fallback when the guard has not left the screen by itself.
    int fallbackMs = 2000;
};

// "/splash": covers the start-up check.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    SplashPage(Router &router, AuthState &auth, QWidget *parent = nullptr);

    static SplashTimings &timings();

private:
    void _fallback();

    Router &router_;
    AuthState &auth_;
    QTimer timer_;
};
