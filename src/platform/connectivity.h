#pragma once

#include <QObject>

// Whether this machine has any network at all, from the platform's
// reachability reports. It is a hint only: socket errors and heartbeats decide
// whether the server is really reachable, so an unknown state counts as
// "some network".
//
// The platform's backend is a plugin that brings GIO or a system-bus client
// with it; it is loaded a while after the first use, so that it does not
// hold up the first screen. Until then the state is unknown ("some network");
// a backend that then finds no network reports it.
class Connectivity : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int backendDelayMs = 1000;  // from the first use to loading the backend
    };
    static Timings &timings();

    static Connectivity &instance();

    bool hasNetwork() const { return hasNetwork_; }

    // Test hook: from now on only injected reports count (the platform's are
    // ignored); emits reported(hasNetwork).
    void injectForTests(bool hasNetwork);

Q_SIGNALS:
    // One platform report: false when no network is left, true otherwise.
    void reported(bool hasNetwork);

private:
    Connectivity();
    void watchPlatform();
    void onPlatformReport(bool hasNetwork);

    bool hasNetwork_ = true;
    bool injected_ = false;
};
