#include "pages/shell_pages.h"

#include "pages/chat_page.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_group_settings.h"
#include "pages/desktop/desktop_moments_panel.h"
#include "pages/desktop/desktop_p2p_settings.h"
#include "pages/favorites_page.h"
#include "pages/moments_pages.h"
#include "router.h"
#include "state/chat_session.h"
#include "state/group_settings_controller.h"
#include "utils/async.h"

#include <QLayout>
#include <QPointer>
#include <memory>

namespace {

// The open chat of the shell: the chat state, drawn by its view, which owns it.
// The header's settings button of a one-to-one chat: "聊天设置" in the side
// panel slot while it is open; its remark renames the chat at once.
void attachP2PSettings(DesktopChatArea *area, DesktopChatAreaView *view,
                       std::function<void()> close, ConversationState *conversations,
                       ContactsState *contacts) {
    if (!contacts || !conversations || area->isGroup() || area->peerId().isEmpty()) {
        return;
    }
    QPointer<DesktopChatArea> a(area);
    QPointer<DesktopChatAreaView> v(view);
    auto sync = [a, v, close = std::move(close), conversations, contacts] {
        if (!a || !v) {
            return;
        }
        QWidget *slot = v->sidePanelSlot();
        auto *shown = slot->findChild<DesktopP2PSettings *>(QString(), Qt::FindDirectChildrenOnly);
        if (a->settingsOpen() && !shown) {
            auto *panel = new DesktopP2PSettings(a->peerId(), a->item().id, *contacts,
                                                 *conversations, close, slot);
            slot->layout()->addWidget(panel);
            QObject::connect(panel, &DesktopP2PSettings::nameChanged, a, [a](const QString &name) {
                if (a && !name.isEmpty()) {
                    ConversationItem renamed = a->item();
                    renamed.name = name;
                    a->setItem(renamed);
                }
            });
            QObject::connect(panel, &DesktopP2PSettings::historyCleared, a, [a] {
                if (a) {
                    a->session()->clearShown();
                }
            });
            QObject::connect(panel, &DesktopP2PSettings::findRequested, v, [v] {
                if (v) {
                    v->openFind();
                }
            });
        } else if (!a->settingsOpen() && shown) {
            shown->deleteLater();
        }
    };
    QObject::connect(area, &DesktopChatArea::stateChanged, view, sync);
}

// The header's "…" of a group chat: "群设置" in the side panel slot while it
// is open. What changes there reloads the chat's members; leaving or
// dissolving closes the chat.
void attachGroupSettings(DesktopChatArea *area, DesktopChatAreaView *view,
                         std::function<void()> close, ConversationState *conversations) {
    if (!area->isGroup() || area->groupId().isEmpty()) {
        return;
    }
    QPointer<DesktopChatArea> a(area);
    QPointer<DesktopChatAreaView> v(view);
    // After leaving or dissolving here the server's word of the same comes
    // before or after its answer; the chat is closed once, whichever is first.
    auto closing = std::make_shared<bool>(false);
    QObject::connect(area, &DesktopChatArea::closeRequested, view, [closing] { *closing = true; });
    auto closeOnce = [a, closing, close = std::move(close)] {
        if (*closing) {
            return;
        }
        *closing = true;
        if (a) {
            a->dispose();
        }
        close();
    };
    auto sync = [a, v, close = std::move(closeOnce), conversations] {
        if (!a || !v) {
            return;
        }
        QWidget *slot = v->sidePanelSlot();
        auto *shown =
            slot->findChild<DesktopGroupSettings *>(QString(), Qt::FindDirectChildrenOnly);
        if (a->settingsOpen() && !shown) {
            auto reload = [a] {
                if (a) {
                    startDetached(a->loadSenderInfo(), "[group] ");
                }
            };
            auto *panel = new DesktopGroupSettings(a->groupId(), a->item().id, conversations,
                                                   reload, close, slot);
            slot->layout()->addWidget(panel);
            QObject::connect(panel, &DesktopGroupSettings::findRequested, v, [v] {
                if (v) {
                    v->openFind();
                }
            });
            QObject::connect(panel->controller(), &GroupSettingsController::aboutToLeave, a, [a] {
                if (a) {
                    a->setLeavingByChoice();
                }
            });
        } else if (!a->settingsOpen() && shown) {
            shown->deleteLater();
        }
    };
    QObject::connect(area, &DesktopChatArea::stateChanged, view, sync);
}

QWidget *openChat(const ConversationItem &item, std::function<void()> close,
                  ConversationState *conversations, AuthState *auth, Router *router,
                  ContactsState *contacts) {
    auto *area = new DesktopChatArea(item, conversations, auth);
    auto *view = new DesktopChatAreaView(area);
    area->setParent(view);
    attachP2PSettings(area, view, close, conversations, contacts);
    attachGroupSettings(area, view, close, conversations);
    QObject::connect(area, &DesktopChatArea::closeRequested, view,
                     [close = std::move(close)] { close(); });
    QPointer<Router> r(router);
    QObject::connect(view, &DesktopChatAreaView::callRequested, view, [r](const QString &location) {
        if (r) {
            startDetached(r->push(location), "[chat] ");
        }
    });
    area->open();
    return view;
}

}  // namespace

std::function<QWidget *(const ConversationItem &, std::function<void()>)> shellChatArea(
    ConversationState *conversations, AuthState *auth, Router *router, ContactsState *contacts) {
    return [conversations, auth, router, contacts](const ConversationItem &item,
                                                   std::function<void()> close) {
        return openChat(item, std::move(close), conversations, auth, router, contacts);
    };
}

void registerShellPages(Router &router, const DesktopShellDeps &deps) {
    router.registerPage(QStringLiteral("/home"), [deps](const RouteMatch &, Router &r) {
        DesktopShellDeps d = deps;
        d.router = &r;
        if (!d.chatArea) {
            d.chatArea = shellChatArea(d.conversations, d.auth, &r);
        }
        if (!d.momentsPanel) {
            d.momentsPanel = [] { return static_cast<QWidget *>(new DesktopMomentsPanel); };
        }
        return static_cast<QWidget *>(new DesktopShell(std::move(d)));
    });
    router.registerPage(QStringLiteral("/chat/:id"), [deps](const RouteMatch &m, Router &r) {
        return static_cast<QWidget *>(
            new ChatPage(ChatPage::itemFor(m), &r, deps.conversations, deps.auth));
    });
    router.registerPage(QStringLiteral("/me/favorites"), [](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new FavoritesPage(&r));
    });
    registerMomentPages(router, deps.badges);
}
