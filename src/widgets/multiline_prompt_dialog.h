#pragma once

#include "widgets/sheet.h"

#include <qcoro/qcorotask.h>
#include <optional>

class QPlainTextEdit;

// A dialog asking for a few lines of text (an announcement): a title, a
// focused multi-line field showing up to `lines` lines, and "取消" / "确定".
class MultilinePromptDialog : public Sheet {
    Q_OBJECT
public:
    MultilinePromptDialog(const QString &title, const QString &hint, const QString &initial,
                          int lines, QWidget *parent);

    QPlainTextEdit *field() const { return field_; }

private:
    QPlainTextEdit *field_;
};

// Shows the dialog over `parent`'s window without blocking the event loop:
// the trimmed text when confirmed (it may be empty), nothing on cancel,
// Escape or the window going away.
QCoro::Task<std::optional<QString>> promptLines(QWidget *parent, QString title, QString hint,
                                                QString initial, int lines);
