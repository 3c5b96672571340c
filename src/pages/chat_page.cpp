#include "pages/chat_page.h"

#include "models/group_record.h"
#include "pages/desktop/chat_scroll_hooks.h"
#include "pages/desktop/desktop_chat_area.h"
#include "router.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/group_service.h"
#include "services/token_store.h"
#include "services/ws_events.h"
#include "state/chat_session.h"
#include "state/conversation_state.h"
#include "state/voice_recording.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "utils/mention_text.h"
#include "widgets/action_sheet.h"
#include "widgets/card_picker_dialog.h"
#include "widgets/emoji_panel.h"
#include "widgets/file_picker.h"
#include "widgets/mention_picker.h"
#include "widgets/more_panel.h"
#include "widgets/notice.h"
#include "widgets/picture_viewer.h"
#include "widgets/quote_bar.h"
#include "widgets/record_overlay.h"
#include "widgets/timeline_view.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kTitleBarHeight = 48;
constexpr int kTitleIcon = 22;

QString encoded(const QString &s) {
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

QCoro::Task<QStringList> pickFromGallery(QPointer<QWidget> parent) {
    co_return co_await FilePicker::pick(std::move(parent), QStringLiteral("选择图片"),
                                        FilePicker::pictureFilter(), true);
}

// A value of "mute_all" or a role as the server may write it.
bool truthy(const QJsonValue &v) {
    return v.isBool() ? v.toBool() : v.toInt() == 1;
}
}  // namespace

ChatPage::Hooks &ChatPage::hooks() {
    static Hooks h{pickFromGallery};
    return h;
}

void ChatPage::resetHooks() {
    hooks() = Hooks{pickFromGallery};
}

ConversationItem ChatPage::itemFor(const RouteMatch &match) {
    ConversationItem item;
    item.id = match.params.value(QStringLiteral("id"));
    item.name = match.query.value(QStringLiteral("name"));
    const bool group = match.query.value(QStringLiteral("kind")) == QLatin1String("group");
    item.kind = group ? QStringLiteral("group") : QStringLiteral("p2p");
    if (group) {
        const QString g = match.query.value(QStringLiteral("group"));
        item.groupId = g.isEmpty() ? ConversationItem::groupIdFromKey(item.id) : g;
    } else {
        const QString p = match.query.value(QStringLiteral("peer"));
        item.peerId = p.isEmpty() ? ConversationItem::peerIdFromKey(item.id) : p;
    }
    return item;
}

ChatPage::ChatPage(ConversationItem item, Router *router, ConversationState *conversations,
                   AuthState *auth, QWidget *parent)
    : QWidget(parent), router_(router), conversations_(conversations) {
    setObjectName(QStringLiteral("chatPage"));
    setAccessibleName(item.name.isEmpty() ? QStringLiteral("聊天") : item.name);
    area_ = new DesktopChatArea(std::move(item), conversations, auth, this);
    voice_ = new VoiceRecording(this);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QWidget(this);
    _buildTitleBar(bar);
    col->addWidget(bar);

    timeline_ = new TimelineView(this);
    timeline_->setPhone(true);
    timeline_->viewport()->installEventFilter(this);
    col->addWidget(timeline_, 1);

    typing_ = new QLabel(this);
    typing_->setObjectName(QStringLiteral("typingLine"));
    typing_->setContentsMargins(12, 2, 12, 2);
    typing_->hide();
    col->addWidget(typing_);

    mention_ = new MentionPicker(this);
    mention_->setMaxListHeight(kMentionListMaxHeight);
    mention_->hide();
    col->addWidget(mention_);
    quote_ = new QuoteBar(this);
    quote_->hide();
    col->addWidget(quote_);

    muted_ = new QLabel(QStringLiteral("全员禁言中，只有群主和管理员可以发言"), this);
    muted_->setObjectName(QStringLiteral("mutedNotice"));
    muted_->setAlignment(Qt::AlignCenter);
    muted_->setMinimumHeight(52);
    muted_->setStyleSheet(
        QStringLiteral("background:%1;color:%2;")
            .arg(AppTheme::mutedFill.name(), AppTheme::light.textSecondary.name()));
    muted_->hide();
    col->addWidget(muted_);

    input_ = new PhoneChatInput(this);
    col->addWidget(input_);
    emoji_ = new EmojiPanel(this);
    emoji_->hide();
    col->addWidget(emoji_);
    more_ = new MorePanel(_moreActions(), this);
    more_->hide();
    col->addWidget(more_);
    _buildSelectionBar();
    col->addWidget(selectBar_);
    overlay_ = new RecordOverlay(this);
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, &ChatPage::_onLongPress);

    area_->setScrollHooks(scrollHooksFor(timeline_));
    ChatInputHooks inputHooks;
    QPointer<PhoneChatInput> in(input_);
    inputHooks.text = [in] { return in ? in->text() : QString(); };
    inputHooks.setText = [in](const QString &t) {
        if (in) {
            in->setText(t);
        }
    };
    area_->setInputHooks(std::move(inputHooks));

    connect(area_, &DesktopChatArea::messagesChanged, this, [this] {
        timeline_->setItems(area_->bubbles());
        timeline_->setDividerIndex(area_->dividerInsertIdx());
    });
    connect(area_, &DesktopChatArea::stateChanged, this, [this] {
        timeline_->setTopSlot(area_->hasMore(), area_->loading());
        timeline_->setUnseenCount(area_->unseenCount());
    });
    connect(area_, &DesktopChatArea::headerChanged, this, &ChatPage::_syncHeader);
    connect(area_, &DesktopChatArea::typingChanged, this, [this] {
        typing_->setText(area_->item().name + QStringLiteral("正在输入..."));
        typing_->setVisible(!area_->isGroup() && area_->typing() && !selecting_);
    });
    connect(area_, &DesktopChatArea::notice, this, [this](const QString &t) { _notice(t); });
    connect(area_, &DesktopChatArea::sendRefused, this, [this](const QString &t) { _notice(t); });
    connect(timeline_, &TimelineView::scrolled, area_, &DesktopChatArea::onScroll);
    connect(timeline_, &TimelineView::jumpClicked, area_, &DesktopChatArea::scrollToBottom);
    connect(timeline_, &TimelineView::quoteClicked, this,
            [this](const QString &id) { startDetached(area_->scrollToMsg(id), "[chat] "); });
    connect(timeline_, &TimelineView::cardClicked, this, [this](const QString &uid) {
        _push(QStringLiteral("/user/") + encoded(uid) + QStringLiteral("/card"));
    });
    connect(timeline_, &TimelineView::avatarClicked, this, [this](const QString &uid) {
        // Members' cards open from their pictures for the group's managers.
        if (area_->isGroup() && myRole_ >= 1 && uid != area_->currentUserId()) {
            _push(QStringLiteral("/user/") + encoded(uid) + QStringLiteral("/card"));
        }
    });
    connect(timeline_, &TimelineView::imageClicked, this,
            [this](const QString &url) { PictureViewer::showFor(this, url); });
    connect(timeline_, &TimelineView::contextMenuRequested, this,
            [this](const QString &id, const QPoint &) {
                if (!selecting_) {
                    showMessageMenu(id);
                }
            });
    connect(timeline_, &TimelineView::selectionToggled, this, &ChatPage::toggleSelected);
    connect(timeline_, &TimelineView::retryRequested, this,
            [this](const QString &cid) { startDetached(area_->retry(cid), "[chat] "); });
    connect(timeline_, &TimelineView::fileDownloadFailed, this,
            [this](const QString &t) { _notice(t); });

    connect(input_, &PhoneChatInput::sendRequested, this, [this](const QString &text) {
        const std::optional<Message> reply = replyTarget_;
        const QStringList mentions = mentionIds_;
        mentionIds_.clear();
        input_->setText(QString());
        _closeMention();
        setReplyTarget(std::nullopt);
        // The quote names who wrote the quoted message, as the server's copy will.
        const QString replySender = reply ? area_->senderName(*reply) : QString();
        area_->session()->sendText(text, reply, mentions, replySender);
        area_->scrollToBottom();
    });
    connect(input_->field(), &QPlainTextEdit::textChanged, this, &ChatPage::_checkMention);
    connect(input_->field(), &QPlainTextEdit::cursorPositionChanged, this,
            &ChatPage::_checkMention);
    connect(mention_, &MentionPicker::chosen, this, &ChatPage::chooseMention);
    connect(quote_, &QuoteBar::closed, this, [this] { setReplyTarget(std::nullopt); });
    connect(input_, &PhoneChatInput::panelToggled, this, &ChatPage::togglePanel);
    connect(input_, &PhoneChatInput::holdStarted, this, [this] {
        overlay_->setState(0, false);
        overlay_->showOver(true);
        startDetached(_beginVoice(), "[voice] ");
    });
    connect(input_, &PhoneChatInput::holdProgress, this,
            [this] { overlay_->setState(input_->recSeconds(), input_->cancelZone()); });
    connect(input_, &PhoneChatInput::holdEnded, this, [this](bool cancelled) {
        overlay_->showOver(false);
        startDetached(_endVoice(cancelled), "[voice] ");
    });
    connect(emoji_, &EmojiPanel::emojiChosen, input_, &PhoneChatInput::appendText);
    connect(emoji_, &EmojiPanel::backspaceRequested, input_, &PhoneChatInput::removeLastCharacter);
    connect(emoji_, &EmojiPanel::closeRequested, this,
            [this] { togglePanel(PhoneChatInput::Panel::emoji); });
    connect(emoji_, &EmojiPanel::stickerChosen, this, [this](const QString &url) {
        togglePanel(PhoneChatInput::Panel::emoji);
        QPointer<ChatPage> self(this);
        auto send = [](QPointer<ChatPage> page, QString u) -> QCoro::Task<> {
            try {
                QString reply = page->takeReplyId();
                co_await page->area_->session()->sendSticker(std::move(u), std::move(reply));
            } catch (const std::exception &e) {
                if (page) {
                    page->_notice(ApiException::textOf(e));
                }
            }
        };
        startDetached(send(self, url), "[sticker] ");
    });
    connect(&WsEvents::instance(), &WsEvents::groupUpdated, this, &ChatPage::_onGroupUpdated);

    _syncHeader();
    _syncComposer();
    area_->open();
    if (area_->isGroup()) {
        startDetached(_loadGroup(), "[chat] ");
    }
}

ChatPage::~ChatPage() {
    voice_->cancel();
}

void ChatPage::_buildTitleBar(QWidget *bar) {
    bar->setObjectName(QStringLiteral("chatTitleBar"));
    bar->setFixedHeight(kTitleBarHeight);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, AppTheme::light.appBarBackground);
    bar->setPalette(pal);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("chatBackButton"));
    back_->setText(QStringLiteral("‹"));
    back_->setToolTip(QStringLiteral("返回"));
    back_->setAccessibleName(QStringLiteral("返回"));
    back_->setAutoRaise(true);
    back_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    QFont bf = back_->font();
    bf.setPixelSize(kTitleIcon + 6);
    back_->setFont(bf);
    row->addWidget(back_);
    auto *names = new QVBoxLayout();
    names->setSpacing(0);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("chatTitle"));
    title_->setAlignment(Qt::AlignCenter);
    QFont tf = title_->font();
    tf.setPixelSize(AppTheme::light.appBarTitle.pixelSize);
    tf.setWeight(QFont::Weight(AppTheme::light.appBarTitle.weight));
    title_->setFont(tf);
    presence_ = new QLabel(bar);
    presence_->setObjectName(QStringLiteral("chatPresence"));
    presence_->setAlignment(Qt::AlignCenter);
    QFont pf = presence_->font();
    pf.setPixelSize(AppTheme::light.labelSmall.pixelSize);
    presence_->setFont(pf);
    names->addWidget(title_);
    names->addWidget(presence_);
    row->addLayout(names, 1);
    info_ = new QToolButton(bar);
    info_->setObjectName(QStringLiteral("chatInfoButton"));
    info_->setText(QStringLiteral("⋯"));
    info_->setAutoRaise(true);
    info_->setFont(bf);
    row->addWidget(info_);
    connect(back_, &QToolButton::clicked, this, [this] {
        if (router_) {
            router_->pop();
        }
    });
    connect(info_, &QToolButton::clicked, this, [this] { _push(infoLocation()); });
    selClose_ = new QToolButton(bar);
    selClose_->setObjectName(QStringLiteral("selectionClose"));
    selClose_->setText(QStringLiteral("✕"));
    selClose_->setToolTip(QStringLiteral("退出多选"));
    selClose_->setAccessibleName(QStringLiteral("退出多选"));
    selClose_->setAutoRaise(true);
    selClose_->setFont(bf);
    selClose_->hide();
    row->insertWidget(0, selClose_);
    selTitle_ = new QLabel(bar);
    selTitle_->setObjectName(QStringLiteral("selectionTitle"));
    selTitle_->setAlignment(Qt::AlignCenter);
    selTitle_->setFont(tf);
    selTitle_->hide();
    names->addWidget(selTitle_);
    connect(selClose_, &QToolButton::clicked, this, [this] { setSelecting(false); });
}

QString ChatPage::infoLocation() const {
    if (area_->isGroup()) {
        return QStringLiteral("/group-info/") + encoded(area_->groupId());
    }
    QString loc = QStringLiteral("/chat-info/") + encoded(area_->convId());
    if (!area_->peerId().isEmpty()) {
        loc += QStringLiteral("?peer=") + encoded(area_->peerId());
    }
    return loc;
}

void ChatPage::_syncHeader() {
    const QString name = area_->item().name;
    title_->setText(name);
    const QString line = area_->isGroup() ? QString() : area_->presenceLine();
    presence_->setText(line);
    presence_->setVisible(!line.isEmpty() && !selecting_);
    presence_->setStyleSheet(
        QStringLiteral("color:%1;")
            .arg(
                (area_->online() ? AppTheme::light.accent : AppTheme::light.textSecondary).name()));
    const QString tip = area_->isGroup() ? QStringLiteral("群聊信息") : QStringLiteral("聊天信息");
    info_->setToolTip(tip);
    info_->setAccessibleName(tip);
    // The members' load tells the role; a later event may change it.
    if (area_->isGroup()) {
        myRole_ = std::max(myRole_, area_->myRole());
        _syncComposer();
    }
}

void ChatPage::_syncComposer() {
    const bool silenced = area_->isGroup() && muteAll_ && myRole_ == 0;
    muted_->setVisible(silenced && !selecting_);
    input_->setVisible(!silenced && !selecting_);
    if (silenced && panel_ != PhoneChatInput::Panel::none) {
        togglePanel(panel_);
    }
}

void ChatPage::togglePanel(PhoneChatInput::Panel panel) {
    panel_ = (panel == panel_ || panel == PhoneChatInput::Panel::none) ? PhoneChatInput::Panel::none
                                                                       : panel;
    emoji_->setVisible(panel_ == PhoneChatInput::Panel::emoji);
    more_->setVisible(panel_ == PhoneChatInput::Panel::more);
    input_->setPanel(panel_);
    if (panel_ == PhoneChatInput::Panel::none && !input_->voiceMode()) {
        input_->field()->setFocus();
    }
}

bool ChatPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched != timeline_->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // A tap on the messages closes an open panel.
            if (panel_ != PhoneChatInput::Panel::none && !selecting_) {
                togglePanel(panel_);
            }
            auto *me = static_cast<QMouseEvent *>(event);
            longPressed_ = false;
            if (me->button() == Qt::LeftButton && !selecting_) {
                pressPos_ = me->position().toPoint();
                pressId_ = timeline_->messageIdAt(timeline_->messageIndexAt(pressPos_));
                if (!pressId_.isEmpty()) {
                    longPress_.start();
                }
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (longPress_.isActive() &&
                (me->position().toPoint() - pressPos_).manhattanLength() > kLongPressSlop) {
                longPress_.stop();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            longPress_.stop();
            if (longPressed_) {
                // The press opened the menu: its release is not also a tap.
                longPressed_ = false;
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (overlay_->isVisible()) {
        overlay_->showOver(true);
    }
}

void ChatPage::_push(const QString &location) {
    if (router_ && !location.isEmpty()) {
        startDetached(router_->push(location), "[chat] ");
    }
}

void ChatPage::_notice(const QString &text, int ms) {
    Notice::show(this, text, ms);
}

QCoro::Task<> ChatPage::_loadGroup() {
    QPointer<ChatPage> self(this);
    try {
        const QJsonObject reply = co_await GroupService::detail(area_->groupId());
        if (!self) {
            co_return;
        }
        muteAll_ = truthy(GroupRecord::fromReply(reply).json().value(u"mute_all"));
        _syncComposer();
    } catch (const std::exception &e) {
        qInfo().noquote() << "[chat] group detail failed:" << e.what();
    }
}

void ChatPage::_onGroupUpdated(const ws::GroupUpdated &e) {
    if (!area_->isGroup() || e.groupId != area_->groupId()) {
        return;
    }
    const QString me = area_->currentUserId();
    if (!me.isEmpty() && e.membersRemoved.contains(me)) {
        _notice(QStringLiteral("你已被移出该群"), Notice::timings().phoneMs);
        if (conversations_) {
            conversations_->removeLocalByGroupId(area_->groupId());
        }
        if (router_) {
            router_->pop();
        }
        return;
    }
    const bool silencedBefore = muteAll_ && myRole_ == 0;
    if (e.changes.contains(u"mute_all")) {
        muteAll_ = truthy(e.changes.value(u"mute_all"));
    }
    const QJsonObject roles = e.changes.value(u"role_changes").toObject();
    if (roles.contains(me)) {
        myRole_ = roles.value(me).toInt(0);
    }
    if (!me.isEmpty() && e.changes.value(u"owner_id").toVariant().toString() == me) {
        myRole_ = 2;
    }
    const bool silenced = muteAll_ && myRole_ == 0;
    if (silenced != silencedBefore && e.changes.contains(u"mute_all")) {
        _notice(silenced ? QStringLiteral("管理员已开启全员禁言")
                         : QStringLiteral("管理员已关闭全员禁言"));
    }
    if (e.name) {
        ConversationItem item = area_->item();
        item.name = *e.name;
        area_->setItem(item);
    }
    if (e.changes.value(u"members_added").isArray() ||
        e.changes.value(u"members_removed").isArray()) {
        startDetached(area_->loadSenderInfo(), "[chat] ");
    }
    _syncHeader();
    _syncComposer();
}

QList<MoreAction> ChatPage::_moreActions() {
    using K = Icons::Kind;
    auto soon = [this] { _notice(QStringLiteral("开发中")); };
    return {
        {K::picture, QStringLiteral("相册"),
         [this] {
             QPointer<ChatPage> self(this);
             auto run = [](QPointer<ChatPage> page) -> QCoro::Task<> {
                 const QStringList paths = co_await hooks().pickPictures(page.data());
                 if (page && !paths.isEmpty()) {
                     co_await page->sendPictures(paths);
                 }
             };
             startDetached(run(self), "[picture] ");
         }},
        {K::camera, QStringLiteral("拍摄"),
         [this] {
             togglePanel(PhoneChatInput::Panel::none);
             _notice(QStringLiteral("此设备没有可用的相机"));
         }},
        {K::phone, QStringLiteral("语音通话"),
         [this] {
             togglePanel(PhoneChatInput::Panel::none);
             if (area_->isGroup()) {
                 _notice(QStringLiteral("群聊暂不支持语音通话"));
             } else if (!area_->peerId().isEmpty()) {
                 _push(QStringLiteral("/call/") + encoded(area_->peerId()) +
                       QStringLiteral("?name=") + encoded(area_->item().name));
             }
         }},
        {K::pin, QStringLiteral("位置"), soon},
        {K::star, QStringLiteral("收藏夹"),
         [this] {
             togglePanel(PhoneChatInput::Panel::none);
             _push(QStringLiteral("/me/favorites"));
         }},
        {K::folder, QStringLiteral("文件"), soon},
        {K::badge, QStringLiteral("名片"),
         [this] {
             togglePanel(PhoneChatInput::Panel::none);
             startDetached(_pickAndSendCard(), "[card] ");
         }},
    };
}

QCoro::Task<> ChatPage::sendPictures(QStringList paths) {
    QPointer<ChatPage> self(this);
    QPointer<ChatSession> session(area_->session());
    for (QString &path : paths) {
        if (!self || !session) {
            co_return;
        }
        try {
            // The first picture answers the quoted message; the quote is then used up.
            QString reply = self->takeReplyId();
            co_await session->sendUpload(QStringLiteral("image"), std::move(path), std::nullopt,
                                         QJsonObject(), nullptr, std::move(reply));
        } catch (const std::exception &e) {
            if (self) {
                self->_notice(QStringLiteral("上传失败：") + ApiException::textOf(e));
            }
        }
    }
}

QCoro::Task<> ChatPage::_pickAndSendCard() {
    QPointer<ChatPage> self(this);
    QList<QJsonObject> candidates;
    try {
        candidates = co_await DesktopCardPickerDialog::loadCandidates(area_->currentUserId());
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(ApiException::textOf(e));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    auto *dialog = new DesktopCardPickerDialog(std::move(candidates), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [self, dialog] {
        if (!self || !dialog->chosen()) {
            return;
        }
        auto send = [](QPointer<ChatPage> page, QJsonObject card) -> QCoro::Task<> {
            try {
                QString reply = page->takeReplyId();
                co_await page->area_->session()->sendCard(std::move(card), std::move(reply));
            } catch (const std::exception &e) {
                if (page) {
                    page->_notice(ApiException::textOf(e));
                }
            }
        };
        startDetached(send(self, *dialog->chosen()), "[card] ");
    });
    dialog->open();
}

// ---- hold to talk

QCoro::Task<> ChatPage::_beginVoice() {
    QPointer<ChatPage> self(this);
    if (voiceStarting_ || voice_->active()) {
        co_return;
    }
    voiceStarting_ = true;
    voiceBusy_ = true;
    const bool started = co_await voice_->begin(QPointer<QObject>(window()));
    if (!self) {
        co_return;
    }
    voiceStarting_ = false;
    if (!started) {
        // A refused microphone has shown its own dialog.
        if (!voice_->startError().isEmpty()) {
            _notice(VoiceRecording::startFailedText());
        }
        voiceEndPending_.reset();
        voiceBusy_ = false;
        input_->releaseHold(true);
        Q_EMIT voiceFinished();
        co_return;
    }
    if (voiceEndPending_) {
        const bool cancelled = *voiceEndPending_;
        voiceEndPending_.reset();
        co_await _endVoice(cancelled);
    }
}

QCoro::Task<> ChatPage::_endVoice(bool cancelled) {
    if (voiceStarting_) {
        voiceEndPending_ = cancelled;
        co_return;
    }
    if (!voice_->active()) {
        co_return;
    }
    if (cancelled) {
        voice_->cancel();
        voiceBusy_ = false;
        Q_EMIT voiceFinished();
        co_return;
    }
    co_await _sendVoiceClip();
}

QCoro::Task<> ChatPage::_sendVoiceClip() {
    QPointer<ChatPage> self(this);
    QPointer<ChatSession> session(area_->session());
    const VoiceRecording::Result r = co_await voice_->finish();
    if (!self) {
        co_return;
    }
    auto done = [self] {
        if (self) {
            self->voiceBusy_ = false;
            Q_EMIT self->voiceFinished();
        }
    };
    if (r.outcome == VoiceRecording::Outcome::TooShort) {
        _notice(VoiceRecording::tooShortText());
        done();
        co_return;
    }
    if (r.outcome != VoiceRecording::Outcome::Recorded || !QFile::exists(r.path) || !session) {
        _notice(QStringLiteral("发送失败"));
        done();
        co_return;
    }
    try {
        QString path = r.path;
        QString reply = takeReplyId();
        co_await session->sendVoice(std::move(path), r.seconds, nullptr, std::move(reply));
    } catch (const std::exception &e) {
        const QString why = ApiException::textOf(e);
        if (self) {
            self->_notice(why == QLatin1String("上传失败") ? why : QStringLiteral("发送失败"));
        }
    }
    done();
}
