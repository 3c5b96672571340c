#pragma once

#include <QObject>

// Whether this machine has any network at all, from the platform's
// reachability reports. It is a hint only: socket errors and heartbeats decide
// whether the server is really reachable, so an unknown state counts as
// "some network".
//
// The platform's backend is a plugin that brings GIO or a system-bus client
// with it. It loads when watchPlatform() is first called (the program does
// so once a signed-in session is on the screen); until then the state is
// unknown, and a backend that then finds no network reports it.
class Connectivity : public QObject {
    Q_OBJECT
public:
    static Connectivity &instance();

    // Loads the platform's backend and follows its reports; once.
    void watchPlatform();

    bool hasNetwork() const { return hasNetwork_; }

    // Test hook: from now on only injected reports count (the platform's are
    // ignored); emits reported(hasNetwork).
    void injectForTests(bool hasNetwork);

Q_SIGNALS:
    // One platform report: false when no network is left, true otherwise.
    void reported(bool hasNetwork);

private:
    Connectivity() = default;
    void onPlatformReport(bool hasNetwork);

    bool hasNetwork_ = true;
    bool injected_ = false;
    bool watching_ = false;
};
