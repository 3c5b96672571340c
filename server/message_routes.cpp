#include "message_routes.h"

#include "dev_http_server.h"
#include "server_context.h"

void MessageRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    Q_UNUSED(server);
    Q_UNUSED(ctx);
}
