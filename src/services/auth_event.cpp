#include "services/auth_event.h"

AuthEvent &AuthEvent::instance() {
    static auto *channel = new AuthEvent;  // lives until the process ends
    return *channel;
}

void AuthEvent::emitEvent(AuthEventKind kind, const QString &message) {
    Q_EMIT instance().raised(kind, message);
}
