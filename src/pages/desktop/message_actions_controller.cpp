#include "pages/desktop/message_actions_controller.h"

#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_composer.h"
#include "services/api_exception.h"
#include "services/download_service.h"
#include "services/image_cache.h"
#include "services/upload_service.h"
#include "state/chat_session.h"
#include "state/conversation_state.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "utils/picture_save_name.h"
#include "utils/safe_file_name.h"
#include "widgets/chat_input.h"
#include "widgets/confirm_dialog.h"
#include "widgets/forward_picker_dialog.h"
#include "widgets/notice.h"
#include "widgets/timeline_view.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <algorithm>

namespace {

// Long enough to read "已复制" at a glance; shorter than the usual notice.
constexpr int kShortNoticeMs = 1500;

// A menu whose destructive items read red. Style sheets cannot select a
// QAction, so the colour goes into each item's style option.
class MessageMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override {
        QMenu::initStyleOption(option, action);
        if (action && action->property("destructive").toBool()) {
            for (const QPalette::ColorRole role :
                 {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
                option->palette.setColor(role, AppTheme::danger);
            }
        }
    }
};

}  // namespace

MessageActionsController::MessageActionsController(DesktopChatArea *area, DesktopChatAreaView *view,
                                                   DesktopComposer *composer, QObject *parent)
    : QObject(parent), area_(area), view_(view), composer_(composer) {
    QWidget *slot = view->composerSlot();
    bar_ = new QWidget(slot);
    bar_->setObjectName(QStringLiteral("selectionBar"));
    bar_->setAutoFillBackground(true);
    QPalette pal = bar_->palette();
    pal.setColor(QPalette::Window, AppTheme::composer.selectionBar);
    bar_->setPalette(pal);
    auto *row = new QHBoxLayout(bar_);
    const int pad = AppTheme::composer.padding;
    row->setContentsMargins(pad, pad, pad, pad);
    barCancel_ = new QPushButton(QStringLiteral("取消"), bar_);
    barCancel_->setObjectName(QStringLiteral("selectionCancel"));
    row->addWidget(barCancel_);
    barLabel_ = new QLabel(bar_);
    barLabel_->setObjectName(QStringLiteral("selectionCount"));
    row->addWidget(barLabel_, 1, Qt::AlignCenter);
    barForward_ = new QPushButton(QStringLiteral("转发"), bar_);
    barForward_->setObjectName(QStringLiteral("selectionForward"));
    row->addWidget(barForward_);
    slot->layout()->addWidget(bar_);
    bar_->hide();

    connect(barCancel_, &QPushButton::clicked, this, [this] { setSelecting(false); });
    connect(barForward_, &QPushButton::clicked, this, [this] {
        if (!area_ || selectedIds_.isEmpty()) {
            return;
        }
        QList<Message> chosen;
        for (const Message &m : area_->messages()) {
            if (selectedIds_.contains(m.id)) {
                chosen.append(m);
            }
        }
        std::stable_sort(chosen.begin(), chosen.end(), [](const Message &a, const Message &b) {
            return a.createdAt < b.createdAt;
        });
        showForwardPicker(chosen);
    });
    TimelineView *tl = view->timeline();
    connect(tl, &TimelineView::contextMenuRequested, this,
            [this](const QString &id, const QPoint &pos) {
                if (!selecting_) {
                    showMsgContextMenu(id, pos);
                }
            });
    connect(tl, &TimelineView::selectionToggled, this, &MessageActionsController::toggleSelected);
    _syncBar();
}

void MessageActionsController::_notice(const QString &text, int ms) {
    if (view_) {
        Notice::show(view_, text, ms);
    }
}

std::optional<Message> MessageActionsController::_find(const QString &id) const {
    if (!area_) {
        return std::nullopt;
    }
    const int at = area_->indexOfMessage(id);
    if (at < 0) {
        return std::nullopt;
    }
    return area_->messages().at(at);
}

QList<MessageActions::MenuItem> MessageActionsController::menuItems(const QString &id) const {
    const auto m = _find(id);
    if (!m) {
        return {};
    }
    const MessageActions::MenuContext ctx{area_->currentUserId(), area_->isGroup(), area_->myRole(),
                                          QDateTime::currentMSecsSinceEpoch()};
    return MessageActions::menuFor(*m, ctx);
}

QMenu *MessageActionsController::showMsgContextMenu(const QString &id, const QPoint &globalPos,
                                                    bool show) {
    const auto items = menuItems(id);
    if (items.isEmpty() || !view_) {
        return nullptr;
    }
    auto *menu = new MessageMenu(view_);
    menu->setObjectName(QStringLiteral("messageMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto &item : items) {
        QAction *a = menu->addAction(item.text);
        a->setData(item.value);
        a->setProperty("destructive", item.red);
        connect(a, &QAction::triggered, this,
                [this, value = item.value, id] { startDetached(trigger(value, id), "[msg] "); });
    }
    if (show) {
        menu->popup(globalPos);
    }
    return menu;
}

QCoro::Task<> MessageActionsController::trigger(QString value, QString id) {
    QPointer<MessageActionsController> self(this);
    const auto found = _find(id);
    if (!found) {
        co_return;
    }
    const Message &m = *found;  // `found` lives as long as the coroutine
    if (value == QLatin1String("copy")) {
        QGuiApplication::clipboard()->setText(m.content.value_or(QString()));
        _notice(QStringLiteral("已复制"), kShortNoticeMs);
    } else if (value == QLatin1String("copy_image")) {
        QString url = UploadService::resolve(m.mediaUrl);
        if (!url.isEmpty()) {
            co_await copyImageToClipboard(std::move(url));
        }
    } else if (value == QLatin1String("save_image")) {
        QString url = UploadService::resolve(m.mediaUrl);
        if (!url.isEmpty()) {
            co_await saveImageToDisk(std::move(url));
        }
    } else if (value == QLatin1String("quote")) {
        if (composer_) {
            composer_->setReplyTarget(m);
            composer_->input()->setFocus();
        }
    } else if (value == QLatin1String("forward")) {
        showForwardPicker({m});
    } else if (value == QLatin1String("multiselect")) {
        setSelecting(true, {m.id});
    } else if (value == QLatin1String("recall")) {
        try {
            if (area_ && !area_->closed()) {
                QString mid = m.id;
                co_await area_->session()->recall(std::move(mid));
            }
        } catch (const std::exception &e) {
            if (self) {
                self->_notice(QStringLiteral("撤回失败: ") + ApiException::textOf(e));
            }
        }
    } else if (value == QLatin1String("admin_delete") || value == QLatin1String("delete") ||
               value == QLatin1String("delete_both")) {
        co_await _delete(std::move(value), std::move(id));
    }
}

QCoro::Task<> MessageActionsController::_delete(QString value, QString id) {
    QPointer<MessageActionsController> self(this);
    QPointer<ChatSession> session(area_ && !area_->closed() ? area_->session() : nullptr);
    if (!session) {
        co_return;
    }
    if (value == QLatin1String("admin_delete")) {
        // Gone for every member: asked first.
        QString title = QStringLiteral("删除消息");
        QString text = QStringLiteral("删除后所有成员都将看不到这条消息");
        QString confirm = QStringLiteral("删除");
        QPointer<QWidget> parent(view_.data());
        const bool yes = co_await confirmDestructive(parent.data(), std::move(title),
                                                     std::move(text), std::move(confirm));
        if (!yes || !self || !session) {
            co_return;
        }
    }
    const ChatSession::Deletion how =
        value == QLatin1String("admin_delete")  ? ChatSession::Deletion::AsAdmin
        : value == QLatin1String("delete_both") ? ChatSession::Deletion::ForBoth
                                                : ChatSession::Deletion::ForMe;
    try {
        QString mid = id;
        co_await session->deleteMessage(std::move(mid), how);
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("删除失败: ") + ApiException::textOf(e));
        }
    }
}

// ---- multi-select

void MessageActionsController::setSelecting(bool on, const QSet<QString> &ids) {
    selecting_ = on;
    selectedIds_ = on ? ids : QSet<QString>();
    _syncBar();
}

void MessageActionsController::toggleSelected(const QString &id, bool selected) {
    if (!selecting_) {
        return;
    }
    if (selected) {
        selectedIds_.insert(id);
    } else {
        selectedIds_.remove(id);
    }
    _syncBar();
}

void MessageActionsController::_syncBar() {
    if (view_) {
        view_->timeline()->setSelecting(selecting_);
        view_->timeline()->setSelectedIds(selectedIds_);
    }
    if (composer_) {
        composer_->setVisible(!selecting_);
    }
    bar_->setVisible(selecting_);
    barLabel_->setText(QStringLiteral("已选 ") + QString::number(selectedIds_.size()) +
                       QStringLiteral(" 条"));
    barForward_->setEnabled(!selectedIds_.isEmpty());
}

// ---- forwarding

ForwardPickerDialog *MessageActionsController::showForwardPicker(QList<Message> messages) {
    if (!area_ || !view_) {
        return nullptr;
    }
    QList<ConversationItem> items;
    if (ConversationState *cs = area_->convState()) {
        items = cs->items();
    }
    auto *dialog = new ForwardPickerDialog(items, int(messages.size()), view_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ForwardPickerDialog::targetsChosen, this,
            [this, dialog, messages = std::move(messages)](const QList<ConversationItem> &targets) {
                dialog->close();
                if (selecting_) {
                    setSelecting(false);
                }
                startDetached(executeForward(messages, targets), "[forward] ");
            });
    dialog->open();
    return dialog;
}

QCoro::Task<> MessageActionsController::executeForward(QList<Message> messages,
                                                       QList<ConversationItem> targets) {
    QPointer<MessageActionsController> self(this);
    co_await ChatSession::forward(std::move(messages), std::move(targets));
    if (self) {
        self->_notice(QStringLiteral("已转发"));
        Q_EMIT self->forwardDone();
    }
}

// ---- pictures

QCoro::Task<QByteArray> MessageActionsController::download(QString url) {
    // A media reference from a message must not reach local files or other schemes.
    if (!DownloadService::isWebUrl(url)) {
        throw ApiException(-1, QStringLiteral("图片地址无效"));
    }
    QPointer<DownloadControl> noControl;
    const QByteArray body = co_await DownloadService::instance().fetch(url, noControl);
    if (body.isEmpty()) {
        throw ApiException(-1, QStringLiteral("空响应"));
    }
    co_return body;
}

QCoro::Task<> MessageActionsController::copyImageToClipboard(QString url) {
    QPointer<MessageActionsController> self(this);
    if (url.isEmpty()) {
        co_return;
    }
    try {
        QString u = url;
        QByteArray bytes = co_await download(std::move(u));
        const QImage img = co_await ImageCache::decodeAway(std::move(bytes));
        if (img.isNull()) {
            throw ApiException(-1, QStringLiteral("不是图片"));
        }
        if (!self) {
            co_return;
        }
        QGuiApplication::clipboard()->setImage(img);
        self->_notice(QStringLiteral("已复制图片到剪贴板"), kShortNoticeMs);
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("复制失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> MessageActionsController::_writeImage(QString url, QString path) {
    QPointer<MessageActionsController> self(this);
    try {
        QString u = url;
        const QByteArray bytes = co_await download(std::move(u));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            throw ApiException(-1, f.errorString());
        }
        f.close();
        if (self) {
            self->_notice(QStringLiteral("已保存: ") + path);
        }
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("保存失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> MessageActionsController::saveImageToDisk(QString url) {
    if (url.isEmpty() || !view_) {
        co_return;
    }
    // A readable name (chat and time) in the pictures folder.
    const QString chatName = area_ ? area_->item().name : QString();
    const QDateTime now = QDateTime::currentDateTime();
    const QString suggested = PictureSaveName::proposedPath(chatName, url, now);
    if (savePathForTests) {
        const QString path = savePathForTests(PictureSaveName::forPicture(chatName, url, now));
        if (!path.isEmpty()) {
            QString u = url;
            QString p = path;
            co_await _writeImage(std::move(u), std::move(p));
        }
        co_return;
    }
    auto *dialog = new QFileDialog(view_, QStringLiteral("保存图片"), suggested,
                                   QStringLiteral("图片 (*.jpg *.jpeg *.png *.gif *.webp *.bmp)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(suggested);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MessageActionsController> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self, url](const QString &path) {
        if (self && !path.isEmpty()) {
            startDetached(self->_writeImage(url, path), "[save] ");
        }
    });
    dialog->open();
}
