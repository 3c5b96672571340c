#pragma once

#include "widgets/sheet.h"

#include <qcoro/qcorotask.h>
#include <QString>

// The confirmation asked before a destructive action: a short text and a red
// confirming button.
class ConfirmDialog : public Sheet {
    Q_OBJECT
public:
    ConfirmDialog(const QString &title, const QString &text, const QString &confirmLabel,
                  QWidget *parent);
};

// Shows the dialog as a sheet over `parent`'s window without blocking the
// event loop; true when the user confirmed, false on cancel, Escape, closing
// the dialog or `parent` going away.
QCoro::Task<bool> confirmDestructive(QWidget *parent, QString title, QString text,
                                     QString confirmLabel);
