#pragma once

class AuthState;
class Router;

// Registers the sign-in flow's screens: "/splash", "/login", "/onboarding",
// and shows the server's message as a notice when the account is blocked.
void registerSessionPages(Router &router, AuthState &auth);
