#include "widgets/chat_input.h"

#include "theme/app_theme.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

ChatInput::ChatInput(QWidget *parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("chatInput"));
    const QString hint = QStringLiteral("输入消息，Enter 发送，Shift+Enter 换行");
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(AppTheme::composer.inputMinHeight);
    connect(document(), &QTextDocument::contentsChanged, this, &ChatInput::_fitHeight);
}

QSize ChatInput::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize ChatInput::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), AppTheme::composer.inputMinHeight};
}

void ChatInput::_fitHeight() {
    const QFontMetrics fm(font());
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        lines += qMax(1, b.layout() ? b.layout()->lineCount() : 1);
    }
    const int margins = int(document()->documentMargin() * 2) + contentsMargins().top() +
                        contentsMargins().bottom();
    const int wanted = lines * fm.lineSpacing() + margins;
    setFixedHeight(
        qBound(AppTheme::composer.inputMinHeight, wanted, AppTheme::composer.inputMaxHeight));
}

void ChatInput::keyPressEvent(QKeyEvent *event) {
    if (event->isAutoRepeat() && event->key() != Qt::Key_Return) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const auto mods = event->modifiers();
    if (event->key() == Qt::Key_V && (mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        qInfo("[paste] Cmd/Ctrl+V triggered");
        event->accept();
        Q_EMIT pasteRequested();
        return;
    }
    // Only the main Enter key sends; the keypad's Enter types a line break.
    if (event->key() == Qt::Key_Return && !(mods & Qt::KeypadModifier)) {
        if (composing() || (mods & Qt::ShiftModifier)) {
            if (composing()) {
                event->ignore();  // the input method confirms its text
                return;
            }
            QPlainTextEdit::keyPressEvent(event);
            return;
        }
        if (event->isAutoRepeat()) {
            event->accept();  // a held Enter sends once
            return;
        }
        event->accept();
        Q_EMIT sendRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatInput::inputMethodEvent(QInputMethodEvent *event) {
    preedit_ = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

bool ChatInput::carriesFiles(const QMimeData *data) {
    return data->hasUrls() || data->hasImage() ||
           data->hasFormat(QStringLiteral("x-special/gnome-copied-files"));
}

// File managers put the copied files' paths beside them as text; the
// context menu's paste and drops must offer the files, not type the paths.
bool ChatInput::canInsertFromMimeData(const QMimeData *source) const {
    return source->hasText() || carriesFiles(source);
}

void ChatInput::insertFromMimeData(const QMimeData *source) {
    if (carriesFiles(source)) {
        Q_EMIT dataPasted(source);
        return;
    }
    if (source->hasText()) {
        insertPlainText(source->text());
    }
}
