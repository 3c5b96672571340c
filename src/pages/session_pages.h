#pragma once

class AuthState;
class Router;

// Registers the sign-in flow's screens: "/splash", "/login", "/onboarding".
void registerSessionPages(Router &router, AuthState &auth);
