#pragma once

#include <QPlainTextEdit>

class QMimeData;

// The composer's text field: grows with its text between the theme's minimum
// and maximum height, sends on Enter (not while an input method is composing,
// not with Shift), and hands Ctrl/Meta+V and any pasted or dropped files to
// the composer's own paste flow.
class ChatInput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatInput(QWidget *parent = nullptr);

    // Whether an input method composition (preedit text) is open.
    bool composing() const { return !preedit_.isEmpty(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Whether pasted or dropped data is more than plain text (files, pictures):
    // that goes to the composer, never into the text as a path.
    static bool carriesFiles(const QMimeData *data);

Q_SIGNALS:
    void sendRequested();
    void pasteRequested();
    // Files or a picture pasted through the context menu, Shift+Insert or a
    // drop; `data` lives only during the call.
    void dataPasted(const QMimeData *data);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void _fitHeight();
    QString preedit_;
};
