#include "pages/shell_pages.h"

#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_moments_panel.h"
#include "pages/favorites_page.h"
#include "pages/moments_pages.h"
#include "router.h"
#include "utils/async.h"

#include <QPointer>

namespace {

// The open chat of the shell: the chat state, drawn by its view, which owns it.
QWidget *openChat(const ConversationItem &item, std::function<void()> close,
                  ConversationState *conversations, AuthState *auth, Router *router) {
    auto *area = new DesktopChatArea(item, conversations, auth);
    auto *view = new DesktopChatAreaView(area);
    area->setParent(view);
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
    ConversationState *conversations, AuthState *auth, Router *router) {
    return
        [conversations, auth, router](const ConversationItem &item, std::function<void()> close) {
            return openChat(item, std::move(close), conversations, auth, router);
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
    router.registerPage(QStringLiteral("/me/favorites"), [](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new FavoritesPage(&r));
    });
    registerMomentPages(router, deps.badges);
}
