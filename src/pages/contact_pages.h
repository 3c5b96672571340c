#pragma once

#include "utils/tovi_link.h"

#include <functional>

class AuthState;
class ContactsState;
class ConversationItem;
class ConversationState;
class DesktopShell;
class QWidget;
class Router;
class SocialBadgesState;

// The shell's contacts column: DesktopContactsPanel over `contacts`; its
// menu opens the friend-group and QR screens on `router`.
std::function<QWidget *(std::function<void(const ConversationItem &)>)> contactsPanelFactory(
    ContactsState &contacts, SocialBadgesState *badges, Router *router);

// Opens a "tovi:" link in the shell's contacts tab; false when the shell has
// no contacts panel.
bool openLinkInShell(DesktopShell &shell, const ToviLink &link);

// "/friend-requests", "/friend-groups", "/me/qrcode" and "/scan".
void registerContactPages(Router &router, AuthState &auth, ContactsState &contacts,
                          ConversationState &conversations, SocialBadgesState *badges);
