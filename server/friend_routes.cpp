#include "friend_routes.h"

#include "dev_http_server.h"
#include "server_context.h"

void FriendRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    Q_UNUSED(server);
    Q_UNUSED(ctx);
}
