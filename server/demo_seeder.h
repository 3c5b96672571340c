#pragma once

#include <QString>

struct ServerContext;

// Demo data for `--seed demo`: users, friendships, groups, chats and moments.
class DemoSeeder {
public:
    // Seeds only a database without users, so restarts keep what was changed.
    // Returns a one-line summary, empty when nothing was seeded.
    static QString seedIfEmpty(ServerContext &ctx);
};
