#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QObject>
#include <QString>

// What the user's message-notification switches allow on this desktop: the
// shell asks before it shows a card or a toast or plays the sound for a new
// message. Calls are not messages and ring regardless.
//
// The switches are the server's settings ("notify_message", "notify_sound",
// "notify_preview"); they are read at sign-in and follow the notifications
// screen at once. Until then, and when they cannot be read, everything is on.
class NotificationRules : public QObject {
    Q_OBJECT
public:
    static NotificationRules &instance();

    // What to do for one new message with this title and preview.
    struct Decision {
        bool show = true;   // card or toast at all
        bool sound = true;  // the notification sound (background only)
        QString title;
        QString body;
    };
    Decision decide(const QString &title, const QString &body) const;

    bool showsMessages() const { return message_; }
    bool playsSound() const { return sound_; }
    bool showsDetails() const { return preview_; }

    // The whole settings object as the server sent it.
    void apply(const QJsonObject &settings);
    // One switch changed here; other keys are ignored.
    void set(const QString &key, bool value);
    // Reads the server's settings; a failure keeps what is known.
    QCoro::Task<> load();
    // Signed out: back to everything on.
    void reset();

    // The title and text of a notification that must not show its content.
    static QString hiddenTitle();
    static QString hiddenBody();

Q_SIGNALS:
    void changed();

private:
    NotificationRules() = default;

    bool message_ = true;
    bool sound_ = true;
    bool preview_ = true;
};
