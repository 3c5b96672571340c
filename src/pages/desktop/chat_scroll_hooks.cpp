#include "pages/desktop/chat_scroll_hooks.h"

#include "widgets/timeline_view.h"

#include <QPointer>

ChatScrollHooks scrollHooksFor(TimelineView *timeline) {
    QPointer<TimelineView> tl(timeline);
    ChatScrollHooks hooks;
    hooks.distanceFromBottom = [tl] { return tl ? tl->distanceFromBottom() : 0; };
    hooks.distanceFromTop = [tl] { return tl ? tl->distanceFromTop() : 0; };
    hooks.isOnScreen = [tl](const QString &id) { return tl && tl->isOnScreen(id); };
    hooks.hasAnchor = [tl](const QString &id) { return tl && tl->hasAnchor(id); };
    hooks.scrollToMessage = [tl](const QString &id, int ms) {
        if (tl) {
            tl->scrollToMessage(id, ms);
        }
    };
    hooks.scrollToFraction = [tl](int i, int n, int ms) {
        if (tl) {
            tl->scrollToFraction(i, n, ms);
        }
    };
    hooks.scrollToBottom = [tl](int ms) {
        if (tl) {
            tl->scrollToBottom(ms);
        }
    };
    return hooks;
}
