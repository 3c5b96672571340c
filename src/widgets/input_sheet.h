#pragma once

#include "widgets/sheet.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A sheet asking for one text: a focused field holding the current value,
// "取消" and "保存". A check may keep it open with an error under the field.
class InputSheet : public Sheet {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString text;       // the current value
        QString hint;       // placeholder
        QString note;       // grey line under the field
        int lines = 1;      // above 1: a text area of that many lines
        int maxLength = 0;  // 0: no limit; else a counter shows
        // The error for a trimmed text, nullopt when it may be saved.
        std::function<std::optional<QString>(const QString &)> check;
    };
    InputSheet(Options options, QWidget *parent);

    QString text() const;
    QString error() const;
    QLineEdit *lineEdit() const { return line_; }
    QPlainTextEdit *textEdit() const { return area_; }
    QPushButton *saveButton() const { return save_; }

    // Shows the sheet over `parent`: the trimmed text on "保存", nullopt on
    // cancel.
    static QCoro::Task<std::optional<QString>> ask(QWidget *parent, Options options);

private:
    void _save();
    void _syncCounter();

    Options options_;
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *area_ = nullptr;
    QLabel *counter_ = nullptr;
    QLabel *error_ = nullptr;
    QPushButton *save_ = nullptr;
};

// A sheet with a text and one closing button (notes, agreements). A long
// text scrolls.
class InfoSheet : public Sheet {
    Q_OBJECT
public:
    InfoSheet(const QString &title, const QString &text, const QString &button, bool scrolling,
              QWidget *parent);
    static QCoro::Task<> show(QWidget *parent, QString title, QString text, QString button,
                              bool scrolling = false);
};
