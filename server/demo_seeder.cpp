#include "demo_seeder.h"

#include "server_context.h"

void DemoSeeder::seedIfEmpty(ServerContext &ctx) {
    Q_UNUSED(ctx);
}
