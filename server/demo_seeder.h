#pragma once

struct ServerContext;

// Demo data for `--seed demo`: users, friendships, groups, chats and moments.
class DemoSeeder {
public:
    // Seeds only a database without users, so restarts keep what was changed.
    static void seedIfEmpty(ServerContext &ctx);
};
