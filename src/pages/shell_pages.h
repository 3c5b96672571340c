#pragma once

#include "pages/desktop/desktop_shell.h"

#include <functional>

class AuthState;
class ConversationState;
class Router;

// The shell's chat area: DesktopChatArea drawn by its view (which owns it);
// the call button pushes the call screen on `router` (may be null).
std::function<QWidget *(const ConversationItem &, std::function<void()>)> shellChatArea(
    ConversationState *conversations, AuthState *auth, Router *router);

// Registers the signed-in screens this module provides: "/home" (the desktop
// shell, built from `deps`; its router is the one given), "/me/favorites" and
// the phone moments screens.
void registerShellPages(Router &router, const DesktopShellDeps &deps);
