#pragma once

#include <QPlainTextEdit>

// The composer's text field: grows with its text between the theme's minimum
// and maximum height, sends on Enter (not while an input method is composing,
// not with Shift), and hands Ctrl/Meta+V to the composer's own paste flow.
class ChatInput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatInput(QWidget *parent = nullptr);

    // Whether an input method composition (preedit text) is open.
    bool composing() const { return !preedit_.isEmpty(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void sendRequested();
    void pasteRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void _fitHeight();
    QString preedit_;
};
