#pragma once

class Router;
class SocialBadgesState;

// Registers the phone moments screens: "/moments/feed" (clears `badges`'
// new-moments dot when it opens; may be null), "/moments/user/:uid" and
// "/moments/publish".
void registerMomentPages(Router &router, SocialBadgesState *badges);
