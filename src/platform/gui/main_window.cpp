#include "platform/gui/main_window.h"

#include "platform/preferences.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>

namespace {

// A saved length, or the default when missing or unusable.
int savedLength(const QString &key, int fallback, int minimum) {
    bool ok = false;
    const double v = Preferences::store().value(key).toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0) {
        return fallback;
    }
    return std::max(minimum, int(std::lround(std::min(v, 1e6))));
}

}  // namespace

MainWindow::Timings &MainWindow::timings() {
    static Timings t;
    return t;
}

MainWindow::MainWindow(const QString &title, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), label_(title) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(title);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    const int w = savedLength(widthKey(), kDefaultWidth, kMinimumWidth);
    const int h = savedLength(heightKey(), kDefaultHeight, kMinimumHeight);
    resize(w, h);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.x() + (avail.width() - w) / 2, avail.y() + (avail.height() - h) / 2);
    }
    restoreMaximized_ = Preferences::store().value(maximizedKey(), false).toBool();

    saveTimer_.setSingleShot(true);
    connect(&saveTimer_, &QTimer::timeout, this, &MainWindow::_saveSize);

    auto *quit = new QShortcut(QKeySequence::Quit, this);
    quit->setContext(Qt::ApplicationShortcut);
    connect(quit, &QShortcut::activated, this, &MainWindow::quitRequested);
}

MainWindow::~MainWindow() = default;

void MainWindow::setAccountName(const QString &name) {
    const QString account = name.trimmed();
    setWindowTitle(account.isEmpty() ? label_ : label_ + QStringLiteral(" - ") + account);
}

void MainWindow::setTray(QSystemTrayIcon *tray) {
    tray_ = tray;
}

void MainWindow::setCentralWidget(QWidget *widget) {
    if (central_ == widget) {
        return;
    }
    delete central_;
    central_ = widget;
    if (widget) {
        layout_->addWidget(widget);
    }
}

void MainWindow::showRestored() {
    show();
    if (restoreMaximized_) {
        showMaximized();
    }
    raise();
    activateWindow();
}

void MainWindow::bringToFront() {
    if (isMinimized()) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    show();
    raise();
    activateWindow();
}

void MainWindow::closeForQuit() {
    if (saveTimer_.isActive()) {
        saveTimer_.stop();
        _saveSize();
    }
    quitting_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (quitting_) {
        event->accept();
        return;
    }
    event->ignore();
    if (closeHandler_) {
        closeHandler_();
        return;
    }
    if (tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A spontaneous hide is the window manager minimising us, not a close.
    if (!event->spontaneous() && !quitting_) {
        Q_EMIT hiddenToTray();
    }
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only sizes the user gave the window are remembered: not the one it
    // opens with, not a maximised or minimised one.
    if (!isVisible() ||
        (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        return;
    }
    saveTimer_.start(timings().sizeSaveDelayMs);
}

void MainWindow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    const bool was = change->oldState() & Qt::WindowMaximized;
    const bool now = windowState() & Qt::WindowMaximized;
    if (now && !was) {
        // The resize that comes with maximising must not overwrite the
        // normal size (it is what un-maximising returns to).
        saveTimer_.stop();
        _writeMaximized(true);
    } else if (was && !now && !(windowState() & Qt::WindowMinimized)) {
        _writeMaximized(false);
    }
}

void MainWindow::_saveSize() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        return;
    }
    const QSize s = size();
    QSettings &prefs = Preferences::store();
    prefs.setValue(widthKey(), double(s.width()));
    prefs.setValue(heightKey(), double(s.height()));
    prefs.setValue(maximizedKey(), false);
    Preferences::flush();
    Q_EMIT sizeSaved(s);
}

void MainWindow::_writeMaximized(bool maximized) {
    Preferences::store().setValue(maximizedKey(), maximized);
    Preferences::flush();
}
