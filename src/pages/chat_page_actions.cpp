// The phone chat's message actions: the long-press sheet, quoting and
// @-mentions, multi-select, forwarding, the readers sheet and saving pictures.

#include "pages/chat_page.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/message_actions_controller.h"
#include "platform/picture_album.h"
#include "services/api_exception.h"
#include "services/favorite_service.h"
#include "services/image_cache.h"
#include "services/upload_service.h"
#include "state/chat_session.h"
#include "state/conversation_state.h"
#include "state/forward_choice.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "utils/mention_text.h"
#include "utils/message_actions.h"
#include "widgets/action_sheet.h"
#include "widgets/confirm_dialog.h"
#include "widgets/mention_picker.h"
#include "widgets/notice.h"
#include "widgets/phone_forward_sheet.h"
#include "widgets/phone_readers_sheet.h"
#include "widgets/quote_bar.h"
#include "widgets/timeline_view.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

namespace {
constexpr int kSelectionBarHeight = 52;
const QString kAlbum = QStringLiteral("Tovi");
}  // namespace

std::optional<Message> ChatPage::_find(const QString &id) const {
    const int at = area_->indexOfMessage(id);
    if (at < 0) {
        return std::nullopt;
    }
    return area_->messages().at(at);
}

// ---- the long-press sheet

void ChatPage::_onLongPress() {
    if (selecting_ || pressId_.isEmpty()) {
        return;
    }
    if (showMessageMenu(pressId_)) {
        longPressed_ = true;
    }
}

ActionSheet *ChatPage::showMessageMenu(const QString &messageId) {
    const auto m = _find(messageId);
    if (!m || selecting_) {
        return nullptr;
    }
    const MessageActions::MenuContext ctx{area_->currentUserId(), area_->isGroup(), myRole_,
                                          QDateTime::currentMSecsSinceEpoch()};
    const QList<MessageActions::MenuItem> items = MessageActions::phoneMenuFor(*m, ctx);
    if (items.isEmpty()) {
        return nullptr;
    }
    auto *sheet = new ActionSheet(items, this);
    connect(sheet, &ActionSheet::chosen, this, [this, messageId](const QString &value) {
        startDetached(runAction(value, messageId), "[msg] ");
    });
    sheet->open();
    return sheet;
}

QCoro::Task<> ChatPage::runAction(QString value, QString messageId) {
    QPointer<ChatPage> self(this);
    const auto found = _find(messageId);
    if (!found) {
        co_return;
    }
    const Message &m = *found;  // `found` lives as long as the coroutine
    QPointer<ChatSession> session(area_->session());
    try {
        if (value == QLatin1String("multiselect")) {
            setSelecting(true, {m.id});
        } else if (value == QLatin1String("copy")) {
            QGuiApplication::clipboard()->setText(m.content.value_or(QString()));
            _notice(QStringLiteral("已复制"));
        } else if (value == QLatin1String("save_image")) {
            QString url = m.mediaUrl.value_or(QString());
            co_await saveImage(std::move(url));
        } else if (value == QLatin1String("forward")) {
            forwardMessages({m});
        } else if (value == QLatin1String("quote")) {
            setReplyTarget(m);
            input_->setVoiceMode(false);
            input_->field()->setFocus();
        } else if (value == QLatin1String("readers")) {
            showReaders(m.id);
        } else if (value == QLatin1String("recall")) {
            QString id = m.id;
            co_await session->recall(std::move(id));
        } else if (value == QLatin1String("delete") || value == QLatin1String("delete_both") ||
                   value == QLatin1String("admin_delete")) {
            const ChatSession::Deletion how =
                value == QLatin1String("admin_delete")  ? ChatSession::Deletion::AsAdmin
                : value == QLatin1String("delete_both") ? ChatSession::Deletion::ForBoth
                                                        : ChatSession::Deletion::ForMe;
            QString id = m.id;
            co_await session->deleteMessage(std::move(id), how);
        } else if (value == QLatin1String("favorite")) {
            QString kind = m.kind;
            std::optional<QString> content = m.content;
            std::optional<QString> media = m.mediaUrl;
            if (media && media->isEmpty()) {
                media.reset();
            }
            QString key = area_->convId();
            co_await FavoriteService::add(std::move(kind), std::move(content), std::move(media),
                                          std::move(key));
            if (self) {
                self->_notice(QStringLiteral("已收藏"));
            }
        }
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(ApiException::textOf(e));
        }
    }
    if (self) {
        Q_EMIT self->actionFinished(value);
    }
}

// ---- quote and mentions

void ChatPage::setReplyTarget(const std::optional<Message> &m) {
    replyTarget_ = m;
    quote_->setVisible(replyTarget_.has_value() && !selecting_);
    if (replyTarget_) {
        quote_->setText(MessageActions::phoneQuoteLine(*replyTarget_));
    }
}

QString ChatPage::takeReplyId() {
    if (!replyTarget_) {
        return {};
    }
    // An unconfirmed message has no id the server knows.
    QString id = MessageActions::confirmed(*replyTarget_) ? replyTarget_->id : QString();
    setReplyTarget(std::nullopt);
    return id;
}

void ChatPage::_closeMention() {
    mentionStart_ = -1;
    mention_->hide();
}

void ChatPage::_checkMention() {
    if (!area_->isGroup()) {
        return;
    }
    QPlainTextEdit *field = input_->field();
    const auto q = MentionText::queryAt(field->toPlainText(), field->textCursor().position());
    if (!q) {
        _closeMention();
        return;
    }
    mentionStart_ = q->start;
    QHash<QString, QJsonObject> info;
    const QList<QString> order = area_->memberOrder();
    for (const QString &id : order) {
        info.insert(id, area_->memberInfo(id));
    }
    mention_->setEntries(MentionPicker::entriesFor(q->text, myRole_, area_->currentUserId(), order,
                                                   info, MentionPicker::Match::pinyin));
    mention_->setVisible(!mention_->entries().isEmpty() && !selecting_);
}

void ChatPage::chooseMention(const QString &userId, const QString &nickname) {
    if (!mentionIds_.contains(userId)) {
        mentionIds_.append(userId);
    }
    QPlainTextEdit *field = input_->field();
    const MentionText::Inserted r = MentionText::insert(field->toPlainText(), mentionStart_,
                                                        field->textCursor().position(), nickname);
    input_->setText(r.text);
    QTextCursor tc = field->textCursor();
    tc.setPosition(r.cursor);
    field->setTextCursor(tc);
    _closeMention();
}

// ---- multi-select

void ChatPage::_buildSelectionBar() {
    selectBar_ = new QWidget(this);
    selectBar_->setObjectName(QStringLiteral("phoneSelectionBar"));
    selectBar_->setFixedHeight(kSelectionBarHeight);
    selectBar_->setAutoFillBackground(true);
    QPalette pal = selectBar_->palette();
    pal.setColor(QPalette::Window, AppTheme::light.surface);
    selectBar_->setPalette(pal);
    auto *row = new QHBoxLayout(selectBar_);
    row->setContentsMargins(24, 6, 24, 6);
    selForward_ = new QPushButton(QStringLiteral("转发"), selectBar_);
    selForward_->setObjectName(QStringLiteral("selectionForward"));
    selForward_->setAccessibleName(QStringLiteral("转发选中的消息"));
    selDelete_ = new QPushButton(QStringLiteral("删除"), selectBar_);
    selDelete_->setObjectName(QStringLiteral("selectionDelete"));
    selDelete_->setAccessibleName(QStringLiteral("删除选中的消息"));
    selDelete_->setStyleSheet(
        QStringLiteral("QPushButton:enabled{color:%1;}").arg(AppTheme::danger.name()));
    row->addWidget(selForward_);
    row->addStretch(1);
    row->addWidget(selDelete_);
    selectBar_->hide();
    connect(selForward_, &QPushButton::clicked, this, [this] {
        QList<Message> chosen;
        for (const Message &m : area_->messages()) {
            if (selected_.contains(m.id)) {
                chosen.append(m);
            }
        }
        if (chosen.isEmpty()) {
            return;
        }
        // Oldest first, as they were said.
        std::stable_sort(chosen.begin(), chosen.end(), [](const Message &a, const Message &b) {
            return a.createdAt < b.createdAt;
        });
        setSelecting(false);
        forwardMessages(chosen);
    });
    connect(selDelete_, &QPushButton::clicked, this,
            [this] { startDetached(deleteSelected(), "[msg] "); });
}

void ChatPage::setSelecting(bool on, const QSet<QString> &ids) {
    selecting_ = on;
    selected_.clear();
    if (on) {
        for (const QString &id : ids) {
            toggleSelected(id, true);
        }
        if (panel_ != PhoneChatInput::Panel::none) {
            togglePanel(panel_);
        }
    }
    _syncSelection();
}

void ChatPage::toggleSelected(const QString &id, bool selected) {
    if (!selecting_) {
        return;
    }
    // Only what the server has can be forwarded or deleted together.
    const auto m = _find(id);
    if (selected && m && MessageActions::confirmed(*m)) {
        selected_.insert(id);
    } else if (!selected) {
        selected_.remove(id);
    }
    _syncSelection();
}

void ChatPage::_syncSelection() {
    timeline_->setSelecting(selecting_);
    timeline_->setSelectedIds(selected_);
    back_->setVisible(!selecting_);
    info_->setVisible(!selecting_);
    title_->setVisible(!selecting_);
    selClose_->setVisible(selecting_);
    selTitle_->setVisible(selecting_);
    selTitle_->setText(QStringLiteral("已选 ") + QString::number(selected_.size()) +
                       QStringLiteral(" 条"));
    selTitle_->setAccessibleName(selTitle_->text());
    selectBar_->setVisible(selecting_);
    selForward_->setEnabled(!selected_.isEmpty());
    selDelete_->setEnabled(!selected_.isEmpty());
    if (selecting_) {
        typing_->hide();
        _closeMention();
    } else {
        typing_->setVisible(!area_->isGroup() && area_->typing());
    }
    quote_->setVisible(replyTarget_.has_value() && !selecting_);
    _syncHeader();
    _syncComposer();
}

QCoro::Task<> ChatPage::deleteSelected() {
    QPointer<ChatPage> self(this);
    if (!selecting_ || selected_.isEmpty()) {
        co_return;
    }
    const QStringList ids(selected_.begin(), selected_.end());
    QString title = QStringLiteral("删除消息");
    QString text =
        QStringLiteral("删除选中的 ") + QString::number(ids.size()) + QStringLiteral(" 条消息？");
    QString confirm = QStringLiteral("删除");
    const bool yes =
        co_await confirmDestructive(this, std::move(title), std::move(text), std::move(confirm));
    if (!self || !yes) {
        co_return;
    }
    setSelecting(false);
    QPointer<ChatSession> session(area_->session());
    for (const QString &id : ids) {
        if (!session) {
            break;
        }
        try {
            QString mid = id;
            co_await session->deleteMessage(std::move(mid), ChatSession::Deletion::ForMe);
        } catch (const std::exception &e) {
            // One that cannot go stays; the others still do.
            qInfo().noquote() << "[msg] deleting a selected message failed:" << e.what();
        }
    }
    if (self) {
        Q_EMIT self->actionFinished(QStringLiteral("delete_selected"));
    }
}

// ---- forwarding and readers

PhoneForwardSheet *ChatPage::forwardMessages(QList<Message> messages) {
    QList<ConversationItem> candidates;
    if (ConversationState *cs = area_->convState()) {
        candidates = ForwardChoice::targets(
            cs->items(), ForwardChoice::From{area_->convId(), area_->isGroup(), area_->groupId(),
                                             area_->peerId()});
    }
    if (candidates.isEmpty()) {
        _notice(QStringLiteral("没有其他会话可转发"));
        return nullptr;
    }
    auto *sheet = new PhoneForwardSheet(std::move(candidates), this);
    connect(sheet, &PhoneForwardSheet::targetsChosen, this,
            [this, messages = std::move(messages)](const QList<ConversationItem> &targets) {
                startDetached(executeForward(messages, targets), "[forward] ");
            });
    sheet->open();
    return sheet;
}

QCoro::Task<> ChatPage::executeForward(QList<Message> messages, QList<ConversationItem> targets) {
    QPointer<ChatPage> self(this);
    const int count = int(targets.size());
    const ChatSession::ForwardResult r =
        co_await ChatSession::forward(std::move(messages), std::move(targets), true);
    if (self) {
        self->_notice(MessageActions::forwardSummary(r.sent, r.failed, count));
        Q_EMIT self->actionFinished(QStringLiteral("forward"));
    }
}

PhoneReadersSheet *ChatPage::showReaders(const QString &messageId) {
    auto *sheet = new PhoneReadersSheet(messageId, this);
    sheet->open();
    return sheet;
}

QCoro::Task<> ChatPage::saveImage(QString mediaUrl) {
    QPointer<ChatPage> self(this);
    QString url = UploadService::resolve(mediaUrl);
    if (url.isEmpty()) {
        _notice(QStringLiteral("图片地址无效"));
        co_return;
    }
    try {
        QByteArray bytes = co_await MessageActionsController::download(std::move(url));
        const QByteArray png = co_await ImageCache::pngAway(std::move(bytes));
        if (png.isEmpty()) {
            throw ApiException(-1, QStringLiteral("不是图片"));
        }
        PictureAlbum::savePng(
            png, kAlbum,
            QStringLiteral("save_") + QString::number(QDateTime::currentMSecsSinceEpoch()));
        if (self) {
            self->_notice(QStringLiteral("图片已保存到相册"));
        }
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("保存失败：") + ApiException::textOf(e));
        }
    }
}
