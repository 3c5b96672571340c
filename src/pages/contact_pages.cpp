#include "pages/contact_pages.h"

#include "pages/desktop/desktop_contacts_panel.h"
#include "pages/desktop/desktop_shell.h"
#include "pages/friend_groups_page.h"
#include "pages/friend_requests_page.h"
#include "pages/qrcode_page.h"
#include "pages/scan_page.h"
#include "router.h"
#include "utils/async.h"

#include <QPointer>

std::function<QWidget *(std::function<void(const ConversationItem &)>)> contactsPanelFactory(
    ContactsState &contacts, SocialBadgesState *badges, Router *router) {
    return [&contacts, badges, router](std::function<void(const ConversationItem &)> open) {
        auto *panel = new DesktopContactsPanel(contacts, badges, std::move(open));
        QPointer<Router> r(router);
        panel->setNavigator([r](const QString &location) {
            if (r) {
                startDetached(r->push(location), "[contacts] ");
            }
        });
        return static_cast<QWidget *>(panel);
    };
}

bool openLinkInShell(DesktopShell &shell, const ToviLink &link) {
    shell.setTab(DesktopTab::contacts);
    auto *panel = qobject_cast<DesktopContactsPanel *>(shell.middlePanel());
    if (!panel) {
        return false;
    }
    panel->openLink(link);
    return true;
}

void registerContactPages(Router &router, AuthState &auth, ContactsState &contacts,
                          ConversationState &conversations, SocialBadgesState *badges) {
    Q_UNUSED(conversations);
    router.registerPage(
        QStringLiteral("/friend-requests"), [&contacts, badges](const RouteMatch &, Router &r) {
            return static_cast<QWidget *>(new FriendRequestsPage(contacts, badges, &r));
        });
    router.registerPage(QStringLiteral("/friend-groups"),
                        [&contacts](const RouteMatch &, Router &r) {
                            return static_cast<QWidget *>(new FriendGroupsPage(contacts, &r));
                        });
    router.registerPage(QStringLiteral("/me/qrcode"), [&auth](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new QrcodePage(auth, &r));
    });
    router.registerPage(QStringLiteral("/scan"), [](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new ScanPage(&r));
    });
}
