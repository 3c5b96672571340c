#pragma once

class ConversationState;
class Router;

// "/group-info/:id", "/group-manage/:id" and "/create-group".
void registerGroupPages(Router &router, ConversationState &conversations);
