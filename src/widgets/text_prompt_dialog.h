#pragma once

#include "widgets/sheet.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

class QLineEdit;

// A small dialog asking for one line of text: a title, a focused field and
// "取消" / the confirming button.
class TextPromptDialog : public Sheet {
    Q_OBJECT
public:
    TextPromptDialog(const QString &title, const QString &hint, const QString &initial,
                     const QString &okLabel, QWidget *parent, int maxLength = kDefaultMaxLength);

    static constexpr int kDefaultMaxLength = 30;

    QLineEdit *field() const { return field_; }

private:
    QLineEdit *field_;
};

// Shows the dialog over `parent`'s window without blocking the event loop:
// the trimmed text when confirmed, nothing on cancel, Escape or the window
// going away.
QCoro::Task<std::optional<QString>> promptText(QWidget *parent, QString title, QString hint,
                                               QString initial, QString okLabel,
                                               int maxLength = TextPromptDialog::kDefaultMaxLength);
