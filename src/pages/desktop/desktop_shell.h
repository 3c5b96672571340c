#pragma once

#include "models/ws_event.h"

#include "models/conversation_item.h"
#include "pages/desktop/desktop_rail.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class AppTray;
class AuthState;
class ContactSearchSource;
class DesktopChatAreaView;
class QuickSwitcher;
class ConversationState;
class DesktopConvPanel;
class DesktopNotifOverlay;
class DesktopSettingsPanel;
class DesktopTitleBar;
class QDBusServiceWatcher;
class QStackedWidget;
class Router;
class SocialBadgesState;

// What the shell is built from. Everything but `conversations` and `auth`
// may be left empty.
struct DesktopShellDeps {
    Router *router = nullptr;
    AuthState *auth = nullptr;
    ConversationState *conversations = nullptr;
    // The friend-request and moments badges of the rail; without them the
    // rail shows neither.
    SocialBadgesState *badges = nullptr;
    // A tray whose clicks and menu this shell answers.
    AppTray *tray = nullptr;
    // Otherwise the tray that may exist by now (the root object answers its
    // clicks); the shell only asks whether it shows.
    std::function<AppTray *()> trayOf;
    // Tray "quit": ends the program. Default: the window closes for good.
    std::function<void()> quit;
    // "多开新窗口". Default: DesktopProfile::launchNew.
    std::function<void()> launchNew;
    // The chat area for a conversation, given the action that closes it.
    // Without one the slot keeps its placeholder.
    std::function<QWidget *(const ConversationItem &, std::function<void()> close)> chatArea;
    // The contacts and moments columns; without them the tab says it is not
    // offered yet.
    std::function<QWidget *(std::function<void(const ConversationItem &)> open)> contactsPanel;
    std::function<QWidget *()> momentsPanel;
    // Friends for the search and the quick switcher; without one, the friend
    // list read from the server.
    ContactSearchSource *contacts = nullptr;
};

// The signed-in user's main window at "/home": its own title bar, the dark
// rail, the middle column of the chosen tab and the chat area; in-window
// cards for new messages while the window is in front, and a toast, the
// sound and a flashing taskbar entry while it is not; close hides to the tray.
class DesktopShell : public QWidget {
    Q_OBJECT
public:
    explicit DesktopShell(DesktopShellDeps deps, QWidget *parent = nullptr);
    ~DesktopShell() override;

    DesktopTab tab() const { return tab_; }
    const std::optional<ConversationItem> &selected() const { return selected_; }

    DesktopTitleBar *titleBar() const { return titleBar_; }
    DesktopRail *rail() const { return rail_; }
    DesktopConvPanel *convPanel() const { return convPanel_; }
    // Made on first use, as when its tab is first chosen.
    DesktopSettingsPanel *settingsPanel();
    DesktopNotifOverlay *overlay() const { return overlay_; }
    QWidget *middlePanel() const;
    // The chat area shown, or the empty state of the chats or the current tab.
    QWidget *chatSlot() const;

    void setTab(DesktopTab tab);
    void openConversation(const ConversationItem &item);
    // Opens the chat at one of its messages. With several matches of `query`
    // in it, find in the chat opens on them, starting at that message.
    void openConversationAt(const ConversationItem &item, const QString &messageId,
                            const QString &query = {}, int matches = 1);
    // Find in the open chat (Ctrl+F, and "查找聊天记录" of the chat settings);
    // without an open chat, the list's search field takes the focus.
    void openFindInChat(const QString &text = {});
    // Ctrl+K: jump to a chat or a friend by typing.
    void openQuickSwitcher();
    QuickSwitcher *quickSwitcher() const;
    // The open chat's view, when it is one.
    DesktopChatAreaView *chatAreaView() const;
    void closeConversation();
    // Brings the window back from the tray, the taskbar or behind others.
    void restoreWindow();
    // The close request of the title bar, keyboard or taskbar.
    void requestClose();

    // Whether a close may hide the window: only where a notification area
    // shows our icon. Tests replace the question.
    static void setTrayProbeForTests(std::function<bool()> probe);
    bool trayUsable() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _start();
    void _onNewMessage(const ws::NewMessage &e);
    void _notify(const QString &title, const QString &body, std::optional<ConversationItem> item);
    bool _inBackground() const;
    void _flashTray();
    void _syncBadges();
    void _syncProfile();
    void _showChatArea();
    QWidget *_tabEmpty(DesktopTab tab);
    void _syncRightPane();
    void _attachWindow();
    void _watchForTray();
    AppTray *_tray() const;
    // The middle panel of a tab, made when first asked for.
    QWidget *_panel(DesktopTab tab);
    QWidget *_notOffered(const QString &label, const char *name);

    DesktopShellDeps deps_;
    DesktopTab tab_ = DesktopTab::chats;
    std::optional<ConversationItem> selected_;

    DesktopTitleBar *titleBar_ = nullptr;
    DesktopRail *rail_ = nullptr;
    QStackedWidget *middle_ = nullptr;
    DesktopConvPanel *convPanel_ = nullptr;
    QWidget *contacts_ = nullptr;
    QWidget *moments_ = nullptr;
    DesktopSettingsPanel *settingsPanel_ = nullptr;
    QStackedWidget *chat_ = nullptr;
    QWidget *emptyChat_ = nullptr;
    // The right pane of each tab but chats (which shows the chat or emptyChat_),
    // made by _tabEmpty() when first shown.
    std::array<QWidget *, 4> tabEmpty_{};
    QPointer<QWidget> chatArea_;
    QString chatAreaKey_;
    DesktopNotifOverlay *overlay_ = nullptr;
    QPointer<QuickSwitcher> switcher_;
    QPointer<QWidget> window_;
    QDBusServiceWatcher *trayWatcher_ = nullptr;
    QMetaObject::Connection wsLink_;
    bool started_ = false;
};
