#pragma once

#include <QObject>

enum class AuthEventKind {
    // The server answered HTTP 403 with code 4031: the account may no longer sign in.
    banned,
};

// A process-wide broadcast of session events raised deep in the server-access
// layer. Listeners get what is emitted while they listen; nothing is replayed.
class AuthEvent : public QObject {
    Q_OBJECT
public:
    static AuthEvent &instance();
    static void emitEvent(AuthEventKind kind, const QString &message = {});

Q_SIGNALS:
    // `message` is the server's text, for a notice.
    void raised(AuthEventKind kind, const QString &message);

private:
    AuthEvent() = default;
};
