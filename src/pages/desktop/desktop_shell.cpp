#include "pages/desktop/desktop_shell.h"

#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_conv_panel.h"
#include "pages/desktop/desktop_settings_panel.h"
#include "pages/desktop/notification_card.h"
#include "pages/desktop/quick_switcher.h"
#include "platform/desktop_notify.h"
#include "platform/desktop_profile.h"
#include "platform/gui/app_tray.h"
#include "platform/gui/main_window.h"
#include "platform/launcher_entry.h"
#include "router.h"
#include "services/search_index_builder.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "services/ws_events.h"
#include "state/auth_state.h"
#include "state/conversation_state.h"
#include "state/local_search.h"
#include "state/notification_rules.h"
#include "state/social_badges_state.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"
#include "utils/async.h"
#include "utils/json_read.h"
#include "widgets/desktop_title_bar.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace T = DesktopTheme;

namespace {

std::function<bool()> &trayProbe() {
    static std::function<bool()> probe;
    return probe;
}

QWidget *vline() {
    auto *line = new QWidget;
    line->setFixedWidth(T::dividerWidth);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppStyle::css(T::titleBarLine)));
    return line;
}

// The right pane with nothing to show: an icon and one line. On the chats tab
// it stands for the chat not chosen yet; on the others for what the tab offers.
QWidget *emptyState(const char *name, DesktopIcons::Kind kind, const QString &line) {
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; }")
                         .arg(QString::fromLatin1(name), AppStyle::css(T::emptyChatBackground)));
    w->setAccessibleName(line);
    auto *layout = new QVBoxLayout(w);
    layout->setSpacing(T::emptyStateSpacing);
    layout->addStretch(1);
    auto *icon = new QLabel;
    icon->setObjectName(QString::fromLatin1(name) + QStringLiteral("Icon"));
    icon->setPixmap(DesktopIcons::pixmap(kind, T::emptyChatIcon, T::emptyChatIconColor));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(line);
    text->setObjectName(QString::fromLatin1(name) + QStringLiteral("Text"));
    AppStyle::setTextStyle(text, T::emptyChatText);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return w;
}

}  // namespace

DesktopShell::DesktopShell(DesktopShellDeps deps, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)) {
    Q_ASSERT(deps_.conversations && deps_.auth);
    setObjectName(QStringLiteral("desktopShell"));
    setAttribute(Qt::WA_StyledBackground);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    titleBar_ = new DesktopTitleBar;
    outer->addWidget(titleBar_);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->setContentsMargins(0, 0, 0, 0);
    rail_ = new DesktopRail;
    body->addWidget(rail_);
    body->addWidget(vline());

    middle_ = new QStackedWidget;
    middle_->setObjectName(QStringLiteral("middlePanel"));
    middle_->setFixedWidth(T::middleWidth);
    convPanel_ = new DesktopConvPanel(*deps_.conversations);
    middle_->addWidget(convPanel_);
    // The other tabs' panels are made when their tab is first chosen (each
    // loads what it shows once it is shown).
    body->addWidget(middle_);
    body->addWidget(vline());

    chat_ = new QStackedWidget;
    chat_->setObjectName(QStringLiteral("chatSlot"));
    emptyChat_ =
        emptyState("emptyChat", DesktopIcons::Kind::chats, QStringLiteral("选择一个会话开始聊天"));
    chat_->addWidget(emptyChat_);
    // The other tabs' right panes are made when their tab is first shown.
    body->addWidget(chat_, 1);
    outer->addLayout(body, 1);

    overlay_ = new DesktopNotifOverlay(this);

    connect(convPanel_, &DesktopConvPanel::openRequested, this, &DesktopShell::openConversation);
    connect(convPanel_, &DesktopConvPanel::openAtMessage, this, &DesktopShell::openConversationAt);
    if (deps_.contacts) {
        convPanel_->setContactSource(deps_.contacts);
    }
    auto *switcherKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    switcherKey->setContext(Qt::WindowShortcut);
    connect(switcherKey, &QShortcut::activated, this, &DesktopShell::openQuickSwitcher);
    auto *findKey = new QShortcut(QKeySequence::Find, this);
    findKey->setContext(Qt::WindowShortcut);
    connect(findKey, &QShortcut::activated, this, [this] { openFindInChat(); });
    // Text fields claim Ctrl+K (delete to the end of the line) for themselves;
    // in this window it opens the switcher wherever the focus is.
    qApp->installEventFilter(this);
    connect(rail_, &DesktopRail::tabChosen, this, &DesktopShell::setTab);
    connect(rail_, &DesktopRail::profileRequested, this, [this] {
        if (deps_.router) {
            startDetached(deps_.router->push(QStringLiteral("/me/edit")), "[shell] ");
        }
    });
    connect(rail_, &DesktopRail::newInstanceRequested, this, [this] {
        if (deps_.launchNew) {
            deps_.launchNew();
        } else {
            DesktopProfile::launchNew();
        }
    });
    connect(deps_.conversations, &ConversationState::changed, this, &DesktopShell::_syncBadges);
    if (deps_.badges) {
        connect(deps_.badges, &SocialBadgesState::changed, this, &DesktopShell::_syncBadges);
    }
    connect(deps_.auth, &AuthState::changed, this, &DesktopShell::_syncProfile);

    if (deps_.tray) {
        connect(deps_.tray, &AppTray::showRequested, this, &DesktopShell::restoreWindow);
        connect(deps_.tray, &AppTray::newInstanceRequested, this, [this] {
            if (deps_.launchNew) {
                deps_.launchNew();
            } else {
                DesktopProfile::launchNew();
            }
        });
        connect(deps_.tray, &AppTray::quitRequested, this, [this] {
            if (deps_.quit) {
                deps_.quit();
            } else if (auto *mw = qobject_cast<MainWindow *>(window())) {
                mw->closeForQuit();
            }
        });
    }
    _watchForTray();

    _syncBadges();
    _syncProfile();
    setTab(DesktopTab::chats);
    // The first frame shows the cached list; its refresh and the channel
    // start once the window shows.
    deps_.conversations->showCache();
    QTimer::singleShot(0, this, &DesktopShell::_start);
}

DesktopShell::~DesktopShell() {
    disconnect(wsLink_);
    if (auto *mw = qobject_cast<MainWindow *>(window_.data())) {
        mw->setCloseHandler({});
    }
    LauncherEntry::setCount(0);
}

QWidget *DesktopShell::_panel(DesktopTab tab) {
    switch (tab) {
        case DesktopTab::chats:
            return convPanel_;
        case DesktopTab::contacts:
            if (!contacts_) {
                auto open = [self = QPointer<DesktopShell>(this)](const ConversationItem &item) {
                    if (self) {
                        self->openConversation(item);
                    }
                };
                contacts_ = deps_.contactsPanel
                                ? deps_.contactsPanel(open)
                                : _notOffered(QStringLiteral("通讯录"), "contactsPanel");
                middle_->addWidget(contacts_);
            }
            return contacts_;
        case DesktopTab::moments:
            if (!moments_) {
                moments_ = deps_.momentsPanel
                               ? deps_.momentsPanel()
                               : _notOffered(QStringLiteral("朋友圈"), "momentsPanel");
                middle_->addWidget(moments_);
            }
            return moments_;
        case DesktopTab::settings:
            return settingsPanel();
    }
    return convPanel_;
}

DesktopSettingsPanel *DesktopShell::settingsPanel() {
    if (!settingsPanel_) {
        settingsPanel_ = new DesktopSettingsPanel(*deps_.auth, deps_.router);
        middle_->addWidget(settingsPanel_);
    }
    return settingsPanel_;
}

QWidget *DesktopShell::_notOffered(const QString &label, const char *name) {
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; }")
                         .arg(QString::fromLatin1(name), AppStyle::css(T::panelBackground)));
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QLabel(label);
    header->setFixedHeight(T::panelHeaderHeight);
    header->setContentsMargins(T::panelPadding, 0, T::panelPadding, 0);
    AppStyle::setTextStyle(header, T::panelHeader);
    layout->addWidget(header);
    layout->addStretch(1);
    w->setProperty("notOfferedLabel", label);
    return w;
}

void DesktopShell::_start() {
    if (started_) {
        return;
    }
    started_ = true;
    ConversationState *convs = deps_.conversations;
    convs->bindWs();
    if (deps_.badges) {
        deps_.badges->bindWs();
    }
    startDetached(convs->refresh(), "[shell] ");
    startDetached(WsClient::instance().connect(), "[ws] ");
    // A cache from before the search index gets it in the background.
    SearchIndexBuilder::instance().startSoon(this);
    WsEvents &events = WsEvents::instance();
    events.bind();
    wsLink_ = connect(&events, &WsEvents::newMessage, this, &DesktopShell::_onNewMessage);
}

void DesktopShell::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _attachWindow();
}

void DesktopShell::_attachWindow() {
    QWidget *w = window();
    if (w == window_) {
        return;
    }
    if (auto *old = qobject_cast<MainWindow *>(window_.data())) {
        old->setCloseHandler({});
    }
    window_ = w;
    if (auto *mw = qobject_cast<MainWindow *>(w)) {
        QPointer<DesktopShell> self(this);
        mw->setCloseHandler([self] {
            if (self) {
                self->requestClose();
            }
        });
    }
}

QWidget *DesktopShell::middlePanel() const {
    return middle_->currentWidget();
}

QWidget *DesktopShell::chatSlot() const {
    return chat_->currentWidget();
}

void DesktopShell::setTab(DesktopTab tab) {
    tab_ = tab;
    rail_->setTab(tab);
    QWidget *panel = _panel(tab);
    middle_->setCurrentWidget(panel);
    _syncRightPane();
    if (tab == DesktopTab::moments && deps_.badges) {
        deps_.badges->clearNewMoments();
    }
    const QString label = panel->property("notOfferedLabel").toString();
    if (!label.isEmpty()) {
        Notice::show(this, label + QStringLiteral(" 功能开发中"), Notice::timings().notOfferedMs);
    }
}

void DesktopShell::openConversation(const ConversationItem &item) {
    selected_ = item;
    convPanel_->setSelectedKey(item.id);
    setTab(DesktopTab::chats);
    _showChatArea();
    restoreWindow();
}

void DesktopShell::openConversationAt(const ConversationItem &item, const QString &messageId,
                                      const QString &query, int matches) {
    openConversation(item);
    DesktopChatAreaView *view = chatAreaView();
    if (!view) {
        return;
    }
    if (matches > 1 && !query.isEmpty()) {
        view->openFind(query, messageId);
    } else {
        view->showMessage(messageId);
    }
}

void DesktopShell::openFindInChat(const QString &text) {
    DesktopChatAreaView *view = tab_ == DesktopTab::chats ? chatAreaView() : nullptr;
    if (!view) {
        setTab(DesktopTab::chats);
        convPanel_->focusSearch();
        return;
    }
    view->openFind(text);
}

void DesktopShell::openQuickSwitcher() {
    if (switcher_) {
        switcher_->field()->setFocus();
        return;
    }
    ContactSearchSource *source =
        deps_.contacts ? deps_.contacts : convPanel_->localSearch()->source();
    switcher_ = new QuickSwitcher(deps_.conversations, source, this);
    switcher_->setAttribute(Qt::WA_DeleteOnClose);
    connect(switcher_, &QuickSwitcher::openRequested, this, &DesktopShell::openConversation);
    switcher_->open();
    switcher_->field()->setFocus();
}

QuickSwitcher *DesktopShell::quickSwitcher() const {
    return switcher_;
}

DesktopChatAreaView *DesktopShell::chatAreaView() const {
    return qobject_cast<DesktopChatAreaView *>(chatArea_.data());
}

bool DesktopShell::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_K && key->modifiers() == Qt::ControlModifier && w &&
            w->window() == window() && qobject_cast<QLineEdit *>(w)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopShell::closeConversation() {
    selected_.reset();
    convPanel_->setSelectedKey(QString());
    _showChatArea();
}

void DesktopShell::_showChatArea() {
    if (!selected_ || !deps_.chatArea) {
        if (chatArea_) {
            // Gone for callers at once, deleted once its events are done.
            chat_->removeWidget(chatArea_);
            chatArea_->deleteLater();
            chatArea_ = nullptr;
        }
        chatAreaKey_.clear();
        _syncRightPane();
        return;
    }
    if (chatArea_ && chatAreaKey_ == selected_->id) {
        return;
    }
    if (chatArea_) {
        chat_->removeWidget(chatArea_);
        chatArea_->deleteLater();
    }
    // The current record when the list still has it, else the one chosen.
    const ConversationItem *listed = deps_.conversations->find(selected_->id);
    const ConversationItem record = listed ? *listed : *selected_;
    QPointer<DesktopShell> self(this);
    chatArea_ = deps_.chatArea(record, [self] {
        if (self) {
            self->closeConversation();
        }
    });
    chatAreaKey_ = selected_->id;
    if (chatArea_) {
        chat_->addWidget(chatArea_);
    }
    _syncRightPane();
}

QWidget *DesktopShell::_tabEmpty(DesktopTab tab) {
    QWidget *&pane = tabEmpty_[int(tab)];
    if (pane || tab == DesktopTab::chats) {
        return pane;
    }
    switch (tab) {
        case DesktopTab::contacts:
            pane = emptyState("emptyContacts", DesktopIcons::Kind::contacts,
                              deps_.contactsPanel ? QStringLiteral("选择联系人开始聊天")
                                                  : QStringLiteral("通讯录即将开放"));
            break;
        case DesktopTab::moments:
            pane = emptyState("emptyMoments", DesktopIcons::Kind::moments,
                              deps_.momentsPanel ? QStringLiteral("在左侧浏览好友的朋友圈")
                                                 : QStringLiteral("朋友圈即将开放"));
            break;
        case DesktopTab::settings:
            pane = emptyState("emptySettings", DesktopIcons::Kind::settings,
                              QStringLiteral("在左侧查看资料与设置"));
            break;
        case DesktopTab::chats:
            break;
    }
    if (pane) {
        chat_->addWidget(pane);
    }
    return pane;
}

void DesktopShell::_syncRightPane() {
    // Other tabs cover the open chat with their own empty state; the chat
    // stays as it is, scrolled and typed into, for the way back.
    QWidget *shown = _tabEmpty(tab_);
    if (!shown) {
        shown = chatArea_ && !chatAreaKey_.isEmpty() ? chatArea_.data() : emptyChat_;
    }
    chat_->setCurrentWidget(shown);
}

void DesktopShell::restoreWindow() {
    QWidget *w = window();
    if (w->isMinimized()) {
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    w->show();
    w->raise();
    w->activateWindow();
}

void DesktopShell::setTrayProbeForTests(std::function<bool()> probe) {
    trayProbe() = std::move(probe);
}

AppTray *DesktopShell::_tray() const {
    if (deps_.tray) {
        return deps_.tray;
    }
    return deps_.trayOf ? deps_.trayOf() : nullptr;
}

bool DesktopShell::trayUsable() const {
    AppTray *tray = _tray();
    if (!tray || !tray->icon() || !tray->icon()->isVisible()) {
        return false;
    }
    // Asked at every close: a notification area may come or go at any time.
    return trayProbe() ? trayProbe()() : QSystemTrayIcon::isSystemTrayAvailable();
}

void DesktopShell::requestClose() {
    QWidget *w = window();
    if (trayUsable()) {
        w->hide();
    } else {
        // Without a notification area a hidden window could not be found again.
        w->showMinimized();
    }
}

void DesktopShell::closeEvent(QCloseEvent *event) {
    if (isWindow()) {
        event->ignore();
        requestClose();
        return;
    }
    QWidget::closeEvent(event);
}

void DesktopShell::_watchForTray() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // A panel started after us: show the icon again so that it registers.
    trayWatcher_ = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                           QDBusServiceWatcher::WatchForRegistration, this);
    connect(trayWatcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        AppTray *tray = _tray();
        if (tray && tray->icon()) {
            tray->icon()->hide();
            tray->icon()->show();
        }
    });
}

void DesktopShell::_syncBadges() {
    const int unread = deps_.conversations->unreadMessages();
    const SocialBadgesState *social = deps_.badges;
    rail_->setBadges(unread, social ? social->pendingFriendRequests() : 0,
                     social && social->hasNewMoments());
    LauncherEntry::setCount(unread);
}

void DesktopShell::_syncProfile() {
    rail_->setProfile(deps_.auth->avatarUrl().value_or(QString()),
                      deps_.auth->nickname().value_or(QString()));
}

void DesktopShell::_onNewMessage(const ws::NewMessage &e) {
    const QString &sender = e.fromUser;
    const QString me = TokenStore::userId().value_or(QString());
    if (!me.isEmpty() && sender == me) {
        return;
    }
    const QString &group = e.groupId;
    const bool isGroup = !group.isEmpty();
    const QString key =
        isGroup ? ConversationItem::groupKey(group) : ConversationItem::p2pKey(sender);
    const ConversationState &convs = *deps_.conversations;
    // Matched by target: server keys are opaque, the peer or group id is not.
    const ConversationItem *item = nullptr;
    for (int i = 0; i < convs.count(); ++i) {
        const ConversationItem &c = convs.at(i);
        if (c.id == key || (isGroup ? (c.kind == QLatin1String("group") && c.groupId == group)
                                    : (c.kind != QLatin1String("group") && c.peerId == sender))) {
            item = &c;
            break;
        }
    }
    // Quiet only for the chat on screen, not for one waiting behind another tab.
    if (selected_ && tab_ == DesktopTab::chats) {
        const bool same = selected_->id == key || (item && selected_->id == item->id);
        if (same) {
            return;
        }
    }
    if (item && item->muted) {
        return;
    }
    QString title = e.senderName;
    if (title.isEmpty() && item) {
        title = item->name;
    }
    if (title.isEmpty()) {
        title = isGroup ? QStringLiteral("群消息") : QStringLiteral("新消息");
    }
    const QString body = Message::previewFor(e.message.kind, e.message.content.value_or(QString()),
                                             Message::PreviewStyle::Notification);
    std::optional<ConversationItem> copy;
    if (item) {
        copy = *item;
    }
    _notify(title, body, std::move(copy));
}

bool DesktopShell::_inBackground() const {
    const QWidget *w = window();
    return !w->isActiveWindow() || !w->isVisible() || w->isMinimized();
}

void DesktopShell::_flashTray() {
    // Flashes only until the window is in front; nothing shows when it is.
    DesktopNotify::requestUserAttention();
}

void DesktopShell::_notify(const QString &messageTitle, const QString &messageBody,
                           std::optional<ConversationItem> item) {
    // The user's notification switches decide what shows and sounds.
    const NotificationRules::Decision rule =
        NotificationRules::instance().decide(messageTitle, messageBody);
    if (!rule.show) {
        return;  // no card, sound or flashing taskbar either
    }
    _flashTray();
    const QString &title = rule.title;
    const QString &body = rule.body;
    if (_inBackground()) {
        if (rule.sound) {
            DesktopNotify::beep();
        }
        QPointer<DesktopShell> self(this);
        auto onClick = [self, item = std::move(item)] {
            if (!self) {
                return;
            }
            self->restoreWindow();
            if (item && self) {
                self->openConversation(*item);
            }
        };
        startDetached(DesktopNotify::show(body, std::move(onClick), title), "[notify] ");
        return;
    }
    std::function<void()> onTap;
    if (item) {
        QPointer<DesktopShell> self(this);
        onTap = [self, item = std::move(item)] {
            if (self) {
                self->openConversation(*item);
            }
        };
    }
    overlay_->show(body, std::move(onTap), title);
}
