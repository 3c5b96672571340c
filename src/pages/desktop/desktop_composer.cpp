#include "pages/desktop/desktop_composer.h"

#include "models/media_meta.h"
#include "models/user_record.h"
#include "pages/desktop/desktop_chat_area.h"
#include "services/api_exception.h"
#include "services/friend_service.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "state/chat_session.h"
#include "state/conversation_state.h"
#include "state/voice_recording.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "utils/json_read.h"
#include "utils/message_actions.h"
#include "widgets/card_picker_dialog.h"
#include "widgets/chat_input.h"
#include "widgets/emoji_panel.h"
#include "widgets/mention_picker.h"
#include "widgets/notice.h"
#include "widgets/pasted_images_strip.h"
#include "widgets/quote_bar.h"
#include "widgets/voice_record_bar.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An icon-only tool with its name as tooltip and for screen readers; a
// checkable one turns the theme's green while on.
QToolButton *toolButton(const QString &text, const QString &name, Icons::Kind icon,
                        QWidget *parent) {
    const auto &c = AppTheme::composer;
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(text);
    b->setAccessibleName(text);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    QIcon i = Icons::icon(icon, c.toolbarIcon, AppTheme::light.textSecondary);
    for (const qreal dpr : {1.0, 2.0}) {
        i.addPixmap(Icons::pixmap(icon, c.toolbarIcon, c.toolActive, dpr), QIcon::Normal,
                    QIcon::On);
        i.addPixmap(Icons::pixmap(icon, c.toolbarIcon, AppTheme::light.textPrimary, dpr),
                    QIcon::Active, QIcon::Off);
    }
    b->setIcon(i);
    b->setIconSize(QSize(c.toolbarIcon, c.toolbarIcon));
    return b;
}

}  // namespace

DesktopComposer::DesktopComposer(DesktopChatArea *area, ConversationState *convState,
                                 QWidget *parent)
    : QWidget(parent), area_(area), convState_(convState) {
    setObjectName(QStringLiteral("desktopComposer"));
    if (area_) {
        connect(area_, &DesktopChatArea::sendRefused, this,
                [this](const QString &error) { _notice(QStringLiteral("发送失败: ") + error); });
    }
    const auto &c = AppTheme::composer;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    mention_ = new MentionPicker(this);
    mention_->hide();
    col->addWidget(mention_);
    quoteBar_ = new QuoteBar(this);
    quoteBar_->hide();
    col->addWidget(quoteBar_);
    strip_ = new PastedImagesStrip(this);
    strip_->hide();
    col->addWidget(strip_);

    uploadBar_ = new QWidget(this);
    uploadBar_->setObjectName(QStringLiteral("uploadBar"));
    auto *ub = new QHBoxLayout(uploadBar_);
    ub->setContentsMargins(c.padding, c.padding / 2, c.padding, c.padding / 2);
    uploadLabel_ = new QLabel(uploadBar_);
    uploadLabel_->setObjectName(QStringLiteral("uploadLabel"));
    ub->addWidget(uploadLabel_);
    uploadProgress_ = new QProgressBar(uploadBar_);
    uploadProgress_->setObjectName(QStringLiteral("uploadProgress"));
    uploadProgress_->setAccessibleName(QStringLiteral("上传进度"));
    uploadProgress_->setRange(0, 100);
    ub->addWidget(uploadProgress_, 1);
    uploadCancel_ = new QPushButton(QStringLiteral("取消上传"), uploadBar_);
    uploadCancel_->setObjectName(QStringLiteral("uploadCancel"));
    ub->addWidget(uploadCancel_);
    uploadBar_->hide();
    col->addWidget(uploadBar_);

    emojiRow_ = new QWidget(this);
    auto *er = new QHBoxLayout(emojiRow_);
    er->setContentsMargins(0, 0, 0, 0);
    emojiRow_->hide();
    col->addWidget(emojiRow_);

    // Tools in a row above the input; more (a voice button) go before the stretch.
    toolbar_ = new QHBoxLayout;
    toolbar_->setContentsMargins(c.padding, c.padding / 2, c.padding, 0);
    toolbar_->setSpacing(c.padding / 2);
    emojiBtn_ = toolButton(QStringLiteral("表情"), QStringLiteral("emojiButton"),
                           Icons::Kind::smiley, this);
    emojiBtn_->setCheckable(true);
    fileBtn_ = toolButton(QStringLiteral("文件/图片"), QStringLiteral("fileButton"),
                          Icons::Kind::folder, this);
    cardBtn_ =
        toolButton(QStringLiteral("名片"), QStringLiteral("cardButton"), Icons::Kind::badge, this);
    voiceBtn_ = toolButton(QStringLiteral("语音消息"), QStringLiteral("voiceButton"),
                           Icons::Kind::mic, this);
    toolbar_->addWidget(emojiBtn_);
    toolbar_->addWidget(fileBtn_);
    toolbar_->addWidget(cardBtn_);
    toolbar_->addWidget(voiceBtn_);
    toolbar_->addStretch();
    col->addLayout(toolbar_);

    voiceBar_ = new VoiceRecordBar(this);
    voiceBar_->hide();
    col->addWidget(voiceBar_);
    voice_ = new VoiceRecording(this);

    inputArea_ = new QWidget(this);
    auto *inputCol = new QVBoxLayout(inputArea_);
    inputCol->setContentsMargins(0, 0, 0, 0);
    inputCol->setSpacing(0);
    input_ = new ChatInput(inputArea_);
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(c.padding, 0, c.padding, 0);
    inputRow->addWidget(input_, 1);
    inputCol->addLayout(inputRow);

    // The send button under the input's right edge.
    auto *sendRow = new QHBoxLayout;
    sendRow->setContentsMargins(c.padding, 0, c.padding, c.padding);
    sendRow->addStretch();
    sendBtn_ = new QPushButton(QStringLiteral("发送"), inputArea_);
    sendBtn_->setObjectName(QStringLiteral("sendButton"));
    sendBtn_->setAccessibleName(sendBtn_->text());
    sendBtn_->setProperty("role", "primary");
    sendBtn_->setStyleSheet(
        QStringLiteral("QPushButton { min-height: %1px; max-height: %1px; min-width: %2px;"
                       " padding: 0; }")
            .arg(c.sendButtonHeight)
            .arg(c.sendButtonWidth));
    sendRow->addWidget(sendBtn_);
    inputCol->addLayout(sendRow);
    col->addWidget(inputArea_);

    typingDebounce_.setSingleShot(true);
    connect(&typingDebounce_, &QTimer::timeout, this, &DesktopComposer::_sendTyping);
    connect(input_, &ChatInput::sendRequested, this,
            [this] { startDetached(sendText(), "[send] "); });
    connect(sendBtn_, &QPushButton::clicked, this,
            [this] { startDetached(sendText(), "[send] "); });
    connect(input_, &ChatInput::pasteRequested, this, [this] {
        const QMimeData *md = QGuiApplication::clipboard()->mimeData();
        if (md) {
            paste(md);
        }
    });
    connect(input_, &ChatInput::dataPasted, this, &DesktopComposer::paste);
    connect(input_, &QPlainTextEdit::textChanged, this, &DesktopComposer::_onTextChanged);
    connect(input_, &QPlainTextEdit::cursorPositionChanged, this, &DesktopComposer::_checkMention);
    connect(mention_, &MentionPicker::chosen, this, &DesktopComposer::insertMention);
    connect(quoteBar_, &QuoteBar::closed, this, [this] { setReplyTarget(std::nullopt); });
    connect(strip_, &PastedImagesStrip::clearRequested, this, [this] {
        pastedImages_.clear();
        _syncPasted();
    });
    connect(strip_, &PastedImagesStrip::removeRequested, this, [this](int i) {
        if (i >= 0 && i < pastedImages_.size()) {
            pastedImages_.removeAt(i);
            _syncPasted();
        }
    });
    connect(emojiBtn_, &QToolButton::clicked, this, [this] { setEmojiOpen(!emojiOpen_); });
    connect(fileBtn_, &QToolButton::clicked, this, &DesktopComposer::pickAndSendFile);
    connect(cardBtn_, &QToolButton::clicked, this,
            [this] { startDetached(pickAndSendCard(), "[card] "); });
    connect(voiceBtn_, &QToolButton::clicked, this,
            [this] { startDetached(startVoice(), "[voice] "); });
    connect(voiceBar_, &VoiceRecordBar::sendRequested, this,
            [this] { startDetached(finishVoice(), "[voice] "); });
    connect(voiceBar_, &VoiceRecordBar::cancelRequested, this, &DesktopComposer::cancelVoice);
    connect(voice_, &VoiceRecording::levelChanged, voiceBar_, &VoiceRecordBar::setLevel);
    connect(uploadCancel_, &QPushButton::clicked, this, [this] {
        for (const auto &ctl : uploads_) {
            if (ctl) {
                ctl->cancel();
            }
        }
    });
    input_->installEventFilter(this);

    if (area_ && convState_) {
        const auto draft = convState_->draftFor(area_->groupId(), area_->peerId());
        if (draft && !draft->isEmpty() && input_->toPlainText().isEmpty()) {
            input_->setPlainText(*draft);
            input_->moveCursor(QTextCursor::End);
        }
    }
    // The draft is stored once, when the chat or the composer goes, whichever is first.
    if (area_) {
        draftGroupId_ = area_->groupId();
        draftPeerId_ = area_->peerId();
        connect(area_, &QObject::destroyed, this, &DesktopComposer::saveDraft);
    }
}

DesktopComposer::~DesktopComposer() {
    saveDraft();
}

void DesktopComposer::saveDraft() {
    if (draftSaved_ || !convState_ || (draftGroupId_.isEmpty() && draftPeerId_.isEmpty())) {
        return;
    }
    draftSaved_ = true;
    convState_->setDraft(draftGroupId_, draftPeerId_, input_->toPlainText());
}

bool DesktopComposer::_open() const {
    return area_ && !area_->closed();
}

QString DesktopComposer::_target() const {
    if (!area_) {
        return {};
    }
    return area_->isGroup() ? area_->groupId() : area_->peerId();
}

void DesktopComposer::_notice(const QString &text) {
    Notice::show(this, text);
}

void DesktopComposer::_afterNextFrame(std::function<void()> fn) {
    QPointer<DesktopComposer> self(this);
    QTimer::singleShot(0, this, [self, fn = std::move(fn)] {
        if (self && self->_open()) {
            fn();
        }
    });
}

void DesktopComposer::setEmojiOpen(bool open) {
    if (open && !emoji_) {
        // As wide as the composer: the panel's grids take more cells to a row.
        emoji_ = new EmojiPanel(emojiRow_);
        emojiRow_->layout()->addWidget(emoji_);
        connect(emoji_, &EmojiPanel::closeRequested, this, [this] { setEmojiOpen(false); });
        connect(emoji_, &EmojiPanel::emojiChosen, this, &DesktopComposer::insertEmoji);
        connect(emoji_, &EmojiPanel::backspaceRequested, this, &DesktopComposer::handleBackspace);
        connect(emoji_, &EmojiPanel::stickerChosen, this,
                [this](const QString &url) { startDetached(sendSticker(url), "[sticker] "); });
    }
    const bool closing = emojiOpen_ && !open;
    emojiOpen_ = open;
    emojiRow_->setVisible(open);
    emojiBtn_->setChecked(open);
    if (closing) {
        input_->setFocus();
    }
}

void DesktopComposer::setReplyTarget(const std::optional<Message> &m) {
    replyTarget_ = m;
    _syncQuote();
}

void DesktopComposer::_syncQuote() {
    quoteBar_->setVisible(replyTarget_.has_value());
    if (replyTarget_) {
        quoteBar_->setText(MessageActions::quoteLine(*replyTarget_));
    }
}

void DesktopComposer::_syncPasted() {
    strip_->setImages(pastedImages_);
    strip_->setVisible(!pastedImages_.isEmpty());
}

// ---- input changes: mentions and the typing notice

void DesktopComposer::_onTextChanged() {
    _checkMention();
    if (area_ && !area_->isGroup() && !area_->peerId().isEmpty() &&
        !input_->toPlainText().isEmpty()) {
        typingDebounce_.start(timings_.typingDebounce);
    }
}

void DesktopComposer::_sendTyping() {
    if (!_open() || area_->isGroup() || area_->peerId().isEmpty()) {
        return;
    }
    area_->session()->sendTyping();
}

void DesktopComposer::_closeMention() {
    if (!mentionOpen_) {
        return;
    }
    mentionOpen_ = false;
    mentionQuery_.clear();
    mentionStart_ = -1;
    mention_->hide();
}

void DesktopComposer::_checkMention() {
    if (!area_ || !area_->isGroup()) {
        return;
    }
    const QString text = input_->toPlainText();
    const int cursor = input_->textCursor().position();
    if (cursor < 0 || cursor > text.size()) {
        _closeMention();
        return;
    }
    int at = -1;
    for (int i = cursor - 1; i >= 0; --i) {
        const QChar ch = text.at(i);
        if (ch == u' ' || ch == u'\n' || ch == QChar::ParagraphSeparator) {
            break;
        }
        if (ch == u'@') {
            at = i;
            break;
        }
    }
    if (at < 0) {
        _closeMention();
        return;
    }
    const QString query = text.mid(at + 1, cursor - at - 1).toLower();
    if (!(mentionOpen_ && query == mentionQuery_ && at == mentionStart_)) {
        mentionOpen_ = true;
        mentionQuery_ = query;
        mentionStart_ = at;
    }
    QHash<QString, QJsonObject> info;
    const QList<QString> order = area_->memberOrder();
    for (const QString &id : order) {
        info.insert(id, area_->memberInfo(id));
    }
    mention_->setEntries(MentionPicker::entriesFor(mentionQuery_, area_->myRole(),
                                                   area_->currentUserId(), order, info));
    mention_->setVisible(!mention_->entries().isEmpty());
}

void DesktopComposer::insertMention(const QString &userId, const QString &nickname) {
    if (!mentionIds_.contains(userId)) {
        mentionIds_.append(userId);
    }
    const QString text = input_->toPlainText();
    const int cursor = input_->textCursor().position();
    const int start = mentionStart_ >= 0 ? mentionStart_ : cursor;
    const QString before = text.left(start) + QStringLiteral("@") + nickname + QStringLiteral(" ");
    const QString after = text.mid(cursor);
    _closeMention();
    {
        const QSignalBlocker block(input_);
        input_->setPlainText(before + after);
    }
    QTextCursor tc = input_->textCursor();
    tc.setPosition(int(before.size()));
    input_->setTextCursor(tc);
    _closeMention();
    input_->setFocus();
}

bool DesktopComposer::eventFilter(QObject *watched, QEvent *event) {
    // While the picker shows, Enter and Tab choose the highlighted member: the
    // message only goes out with a later Enter. An open input method composition
    // keeps its Enter.
    if (watched == input_ && event->type() == QEvent::KeyPress && mention_->isVisible() &&
        !input_->composing()) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const int row = mention_->currentIndex().row();
        const int n = int(mention_->entries().size());
        if (ke->key() == Qt::Key_Down || ke->key() == Qt::Key_Up) {
            const int next = ke->key() == Qt::Key_Down ? qMin(n - 1, row + 1) : qMax(0, row - 1);
            mention_->setCurrentIndex(mention_->model()->index(next, 0));
            return true;
        }
        const bool enter = (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
                           !(ke->modifiers() & Qt::ShiftModifier);
        if (ke->key() == Qt::Key_Tab || enter) {
            mention_->chooseCurrent();
            return true;
        }
        if (ke->key() == Qt::Key_Escape) {
            _closeMention();
            return true;
        }
    }
    if (watched == input_ && event->type() == QEvent::KeyPress && emojiOpen_ &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
        setEmojiOpen(false);
        return true;
    }
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto *de = static_cast<QDragMoveEvent *>(event);
        if (de->mimeData()->hasUrls() && watched != input_) {
            de->acceptProposedAction();
            return true;
        }
    }
    if (event->type() == QEvent::Drop && watched != input_) {
        auto *de = static_cast<QDropEvent *>(event);
        if (de->mimeData()->hasUrls()) {
            de->acceptProposedAction();
            sendDropped(de->mimeData()->urls());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- emoji panel

void DesktopComposer::insertEmoji(const QString &emoji) {
    QTextCursor tc = input_->textCursor();
    if (!tc.hasSelection()) {
        tc.movePosition(QTextCursor::End);
    }
    tc.insertText(emoji);
    input_->setTextCursor(tc);
    input_->setFocus();
}

void DesktopComposer::handleBackspace() {
    const QString text = input_->toPlainText();
    if (text.isEmpty()) {
        return;
    }
    QTextCursor tc = input_->textCursor();
    int pos = tc.hasSelection() || tc.position() == 0 ? int(text.size()) : tc.position();
    const QString next = text.left(pos - 1) + text.mid(pos);
    input_->setPlainText(next);
    QTextCursor nc = input_->textCursor();
    nc.setPosition(qMin(pos - 1, int(next.size())));
    input_->setTextCursor(nc);
}

QCoro::Task<> DesktopComposer::sendSticker(QString url) {
    setEmojiOpen(false);
    if (!_open()) {
        co_return;
    }
    try {
        co_await area_->session()->sendSticker(std::move(url));
    } catch (const std::exception &) {
        // A sticker that fails is not repeated and not reported.
    }
}

// ---- text

QCoro::Task<> DesktopComposer::sendText() {
    const QString text = input_->toPlainText().trimmed();
    if (!pastedImages_.isEmpty()) {
        input_->clear();
        QString caption = text;
        co_await flushPastedImages(std::move(caption));
        co_return;
    }
    if (text.isEmpty() || !_open()) {
        co_return;
    }
    input_->clear();
    const std::optional<Message> reply = replyTarget_;
    const QStringList mentions = mentionIds_;
    mentionIds_.clear();
    // Shown at once as pending; the outbox sends it, also after a restart.
    area_->session()->sendText(text, reply, mentions);
    setEmojiOpen(false);
    setReplyTarget(std::nullopt);
    _afterNextFrame([this] {
        area_->scrollToBottom();
        input_->setFocus();
    });
}

// ---- pictures, files, cards

void DesktopComposer::_uploadStarted(UploadControl *control, const QString &name) {
    uploads_.append(control);
    ++uploadsRunning_;
    uploadLabel_->setText(name);
    uploadProgress_->setValue(0);
    uploadBar_->show();
    connect(control, &UploadControl::progress, this, [this](qint64 sent, qint64 total) {
        if (total > 0) {
            uploadProgress_->setValue(int(sent * 100 / total));
        }
    });
}

void DesktopComposer::_uploadFinished(UploadControl *control) {
    uploads_.removeAll(control);
    --uploadsRunning_;
    if (uploadsRunning_ <= 0) {
        uploadsRunning_ = 0;
        uploadBar_->hide();
    }
    control->deleteLater();
}

QCoro::Task<> DesktopComposer::flushPastedImages(QString caption) {
    QPointer<DesktopComposer> self(this);
    QPointer<ChatSession> session(area_ ? area_->session() : nullptr);
    const QList<QByteArray> images = pastedImages_;
    pastedImages_.clear();
    _syncPasted();
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < images.size(); ++i) {
        const QString name = QStringLiteral("paste_") + QString::number(stamp) +
                             QStringLiteral("_") + QString::number(i) + QStringLiteral(".png");
        const QString path = QDir(QDir::tempPath()).filePath(name);
        QPointer<UploadControl> control = new UploadControl;
        if (self) {
            self->_uploadStarted(control, name);
        }
        try {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(images.at(i)) != images.at(i).size()) {
                throw ApiException(-1, QStringLiteral("无法写入临时文件"));
            }
            f.close();
            if (!session) {
                throw ApiException(-1, QStringLiteral("聊天已关闭"));
            }
            qInfo().noquote() << "[flush] uploading" << name << images.at(i).size();
            QJsonObject meta = MediaMeta::forFile(name, images.at(i).size()).json();
            QString kind = QStringLiteral("image");
            QString file = path;
            std::optional<QString> content = QString();
            QPointer<UploadControl> ctl = control;
            co_await session->sendUpload(std::move(kind), std::move(file), std::move(content),
                                         std::move(meta), std::move(ctl));
            qInfo().noquote() << "[flush] sent" << name;
        } catch (const std::exception &e) {
            qInfo().noquote() << "[flush] failed" << name << e.what();
            if (self) {
                self->_notice(QStringLiteral("上传失败: ") + ApiException::textOf(e));
            }
        }
        QFile::remove(path);
        if (self && control) {
            self->_uploadFinished(control);
        } else if (control) {
            control->deleteLater();
        }
    }
    if (!caption.isEmpty() && session) {
        // Typed text: pending at once and kept by the outbox like any other.
        session->sendText(caption, std::nullopt, {});
    }
    if (self) {
        self->_afterNextFrame([self] {
            self->area_->scrollToBottom();
            self->input_->setFocus();
        });
    }
}

QString DesktopComposer::kindForPickedFile(const QString &fileName) {
    static const QStringList kPicture{"jpg", "jpeg", "png", "gif", "webp", "heic"};
    return kPicture.contains(QFileInfo(fileName).suffix().toLower()) ? QStringLiteral("image")
                                                                     : QStringLiteral("file");
}

bool DesktopComposer::isPastablePicture(const QString &fileName) {
    static const QStringList kPicture{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif"};
    return kPicture.contains(QFileInfo(fileName).suffix().toLower());
}

QCoro::Task<> DesktopComposer::sendFile(QString path) {
    QPointer<DesktopComposer> self(this);
    if (!_open()) {
        co_return;
    }
    const QFileInfo info(path);
    const QString name = info.fileName();
    QPointer<UploadControl> control = new UploadControl;
    _uploadStarted(control, name);
    try {
        // Named and moved: g++ 12 destroys temporaries of a co_await expression twice.
        QJsonObject meta = MediaMeta::forFile(name, info.size()).json();
        QString kind = kindForPickedFile(name);
        QString file = path;
        std::optional<QString> content = name;
        QPointer<UploadControl> ctl = control;
        co_await area_->session()->sendUpload(std::move(kind), std::move(file), std::move(content),
                                              std::move(meta), std::move(ctl));
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("上传失败: ") + ApiException::textOf(e));
        }
    }
    if (self && control) {
        self->_uploadFinished(control);
    } else if (control) {
        control->deleteLater();
    }
}

// ---- voice messages

void DesktopComposer::_showVoiceBar(bool on) {
    if (on) {
        setEmojiOpen(false);
        inputArea_->hide();
        voiceBar_->begin([this] { return voice_->elapsedMs(); });
    } else {
        voiceBar_->end();
        inputArea_->show();
        input_->setFocus();
    }
    voiceBtn_->setEnabled(!on);
}

QCoro::Task<> DesktopComposer::startVoice() {
    QPointer<DesktopComposer> self(this);
    if (!_open() || voice_->active()) {
        co_return;
    }
    QPointer<QObject> screen(window());
    const bool started = co_await voice_->begin(std::move(screen));
    if (!self) {
        co_return;
    }
    if (!started) {
        // A refused permission has shown its own dialog.
        if (!voice_->startError().isEmpty()) {
            _notice(VoiceRecording::startFailedText());
        }
        co_return;
    }
    _showVoiceBar(true);
}

void DesktopComposer::cancelVoice() {
    voice_->cancel();
    _showVoiceBar(false);
}

QCoro::Task<> DesktopComposer::finishVoice() {
    QPointer<DesktopComposer> self(this);
    if (!voice_->active()) {
        co_return;
    }
    QPointer<ChatSession> session(area_ ? area_->session() : nullptr);
    voiceBar_->sendButton()->setEnabled(false);
    const VoiceRecording::Result r = co_await voice_->finish();
    if (!self) {
        co_return;
    }
    voiceBar_->sendButton()->setEnabled(true);
    _showVoiceBar(false);
    if (r.outcome == VoiceRecording::Outcome::TooShort) {
        _notice(VoiceRecording::tooShortText());
        co_return;
    }
    if (r.outcome != VoiceRecording::Outcome::Recorded) {
        _notice(QStringLiteral("录音失败: ") + r.error);
        co_return;
    }
    if (!session || !_open()) {
        co_return;
    }
    QPointer<UploadControl> control = new UploadControl;
    _uploadStarted(control, QStringLiteral("语音消息 ") + QString::number(r.seconds) + "\"");
    try {
        QString path = r.path;
        QPointer<UploadControl> ctl = control;
        co_await session->sendVoice(std::move(path), r.seconds, std::move(ctl));
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("发送失败: ") + ApiException::textOf(e));
        }
    }
    if (self && control) {
        self->_uploadFinished(control);
        self->_afterNextFrame([self] {
            if (self->area_) {
                self->area_->scrollToBottom();
            }
        });
    } else if (control) {
        control->deleteLater();
    }
}

void DesktopComposer::pickAndSendFile() {
    if (pickFileForTests) {
        const QString path = pickFileForTests();
        if (!path.isEmpty()) {
            startDetached(sendFile(path), "[file] ");
        }
        return;
    }
    auto *dialog = new QFileDialog(this, QStringLiteral("文件/图片"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty()) {
            startDetached(sendFile(path), "[file] ");
        }
    });
    dialog->open();
}

void DesktopComposer::sendDropped(const QList<QUrl> &urls) {
    QStringList paths;
    for (const QUrl &u : urls) {
        if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile()) {
            paths << u.toLocalFile();
        }
    }
    if (paths.isEmpty()) {
        return;
    }
    QPointer<DesktopComposer> self(this);
    // One after another, in the order dropped, like repeated picks.
    auto run = [](QPointer<DesktopComposer> self, QStringList paths) -> QCoro::Task<> {
        for (const QString &p : paths) {
            if (!self) {
                co_return;
            }
            QString path = p;
            co_await self->sendFile(std::move(path));
        }
    };
    startDetached(run(self, paths), "[drop] ");
}

QCoro::Task<> DesktopComposer::sendCard(QJsonObject candidate) {
    QPointer<DesktopComposer> self(this);
    if (!_open()) {
        co_return;
    }
    try {
        co_await area_->session()->sendCard(std::move(candidate));
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("发送失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> DesktopComposer::pickAndSendCard() {
    QPointer<DesktopComposer> self(this);
    QList<QJsonObject> friends;
    QJsonObject profile;
    try {
        friends = co_await FriendService::listFriends();
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("发送失败: ") + ApiException::textOf(e));
        }
        co_return;
    }
    const QString myId = self && self->area_ ? self->area_->currentUserId() : QString();
    if (!myId.isEmpty()) {
        try {
            QString id = myId;
            const std::optional<UserRecord> me = co_await UserService::profile(std::move(id));
            if (me) {
                profile = me->json();
            }
        } catch (const std::exception &) {
            // Without the profile the list starts with the friends.
        }
    }
    if (!self || !self->_open()) {
        co_return;
    }
    auto *dialog =
        new DesktopCardPickerDialog(DesktopCardPickerDialog::candidates(profile, friends), self);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, self, [self, dialog] {
        if (self && dialog->chosen()) {
            startDetached(self->sendCard(*dialog->chosen()), "[card] ");
        }
    });
    dialog->open();
}

// ---- paste

QStringList DesktopComposer::clipboardFiles(const QMimeData *data) {
    QStringList out;
    for (const QUrl &u : data->urls()) {
        if (u.isLocalFile()) {
            out << u.toLocalFile();
        }
    }
    const QByteArray gnome = data->data(QStringLiteral("x-special/gnome-copied-files"));
    if (!gnome.isEmpty()) {
        const QList<QByteArray> lines = gnome.split('\n');
        for (int i = 1; i < lines.size(); ++i) {  // the first line is "copy" or "cut"
            const QUrl u = QUrl::fromEncoded(lines.at(i).trimmed());
            if (u.isLocalFile() && !out.contains(u.toLocalFile())) {
                out << u.toLocalFile();
            }
        }
    }
    return out;
}

void DesktopComposer::paste(const QMimeData *data) {
    // Copied files: pictures wait in the strip, other files go out like a
    // drop. The text beside them is only their paths, so it is never typed.
    const QStringList files = clipboardFiles(data);
    if (!files.isEmpty()) {
        qInfo().noquote() << "[paste] files" << files.size();
        QList<QUrl> others;
        int added = 0;
        for (const QString &path : files) {
            if (!QFileInfo(path).isFile()) {
                continue;
            }
            if (!isPastablePicture(path)) {
                others << QUrl::fromLocalFile(path);
                continue;
            }
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                pastedImages_.append(f.readAll());
                ++added;
            } else {
                qInfo().noquote() << "[paste] unreadable:" << f.errorString();
            }
        }
        sendDropped(others);
        if (added > 0) {
            _syncPasted();
            input_->setFocus();
            return;
        }
    }
    if (data->hasImage()) {
        const auto img = qvariant_cast<QImage>(data->imageData());
        if (!img.isNull()) {
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            pastedImages_.append(png);
            _syncPasted();
            input_->setFocus();
            return;
        }
    }
    const QString text = data->text();
    if (files.isEmpty() && !text.isEmpty()) {
        QTextCursor tc = input_->textCursor();
        tc.insertText(text);
        input_->setTextCursor(tc);
    }
}

void DesktopComposer::acceptDropsOn(QWidget *target) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}
