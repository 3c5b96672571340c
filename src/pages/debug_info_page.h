#pragma once

#include "widgets/settings_rows.h"

#include <qcoro/qcorotask.h>

class DebugInfo;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Router;

// "/settings/debug" ("调试信息"): device and permission state, the permission
// guide's log, copying it and running the guide again.
class DebugInfoPage : public SettingsPageFrame {
    Q_OBJECT
public:
    explicit DebugInfoPage(Router *router, QWidget *parent = nullptr);

    DebugInfo *state() const { return state_; }
    QToolButton *refreshButton() const { return refresh_; }
    QPushButton *copyButton() const { return copy_; }
    QPushButton *rerunButton() const { return rerun_; }
    // The value shown for a label, empty when there is no such row.
    QString valueOf(const QString &label) const;
    QString logText() const;

    QCoro::Task<> copyLogs();
    QCoro::Task<> rerunGuide();

private:
    void _sync();

    DebugInfo *state_;
    QToolButton *refresh_ = nullptr;
    QWidget *rowsBox_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    QLabel *log_ = nullptr;
    QPushButton *copy_ = nullptr;
    QPushButton *rerun_ = nullptr;
};
