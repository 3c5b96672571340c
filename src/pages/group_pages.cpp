#include "pages/group_pages.h"

#include "pages/create_group_page.h"
#include "pages/group_info_page.h"
#include "pages/group_manage_page.h"
#include "router.h"

void registerGroupPages(Router &router, ConversationState &conversations) {
    router.registerPage(
        QStringLiteral("/group-info/:id"), [&conversations](const RouteMatch &m, Router &r) {
            return static_cast<QWidget *>(
                new GroupInfoPage(m.param(QStringLiteral("id")), &conversations, &r));
        });
    router.registerPage(
        QStringLiteral("/group-manage/:id"), [&conversations](const RouteMatch &m, Router &r) {
            return static_cast<QWidget *>(
                new GroupManagePage(m.param(QStringLiteral("id")), &conversations, &r));
        });
    router.registerPage(QStringLiteral("/create-group"), [](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new CreateGroupPage(&r));
    });
}
