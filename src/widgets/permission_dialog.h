#pragma once

#include "services/permission_helper.h"
#include "widgets/sheet.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

// The "需要权限" dialog: says which permission a feature needs and offers to
// open the system settings.
class PermissionDialog : public Sheet {
    Q_OBJECT
public:
    PermissionDialog(const QString &title, const QString &text, QWidget *parent);

    // Makes PermissionHelper show this dialog over the screen that asked.
    static void install();
    // Shows the dialog as a sheet over `screen` and completes when it
    // closes; Cancel also when `screen` goes away with the dialog open.
    static QCoro::Task<PermissionHelper::Choice> ask(QObject *screen, QString title, QString text);

    PermissionHelper::Choice choice() const { return choice_; }

private:
    PermissionHelper::Choice choice_ = PermissionHelper::Choice::Cancel;
};
