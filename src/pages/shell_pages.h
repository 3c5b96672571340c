#pragma once

#include "pages/desktop/desktop_shell.h"

#include <functional>

class AuthState;
class ContactsState;
class ConversationState;
class Router;

// The shell's chat area: DesktopChatArea drawn by its view (which owns it);
// the call button pushes the call screen on `router` (may be null). With
// `contacts`, the header's settings button opens the one-to-one chat settings.
std::function<QWidget *(const ConversationItem &, std::function<void()>)> shellChatArea(
    ConversationState *conversations, AuthState *auth, Router *router,
    ContactsState *contacts = nullptr);

// Registers the signed-in screens this module provides: "/home" (the desktop
// shell, built from `deps`; its router is the one given), "/chat/:id" (the
// phone layout of one chat), "/me/favorites" and the phone moments screens.
void registerShellPages(Router &router, const DesktopShellDeps &deps);
