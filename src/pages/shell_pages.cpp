#include "pages/shell_pages.h"

#include "pages/favorites_page.h"
#include "router.h"

void registerShellPages(Router &router, DesktopShellDeps deps) {
    router.registerPage(QStringLiteral("/home"), [deps](const RouteMatch &, Router &r) {
        DesktopShellDeps d = deps;
        d.router = &r;
        return static_cast<QWidget *>(new DesktopShell(std::move(d)));
    });
    router.registerPage(QStringLiteral("/me/favorites"), [](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new FavoritesPage(&r));
    });
}
