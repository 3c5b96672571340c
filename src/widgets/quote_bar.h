#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The message being answered, above the input, with a close button.
class QuoteBar : public QWidget {
    Q_OBJECT
public:
    explicit QuoteBar(QWidget *parent = nullptr);
    void setText(const QString &line);
    QString text() const;

Q_SIGNALS:
    void closed();

private:
    QLabel *label_;
    QToolButton *close_;
};
