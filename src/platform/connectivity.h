#pragma once

#include <QObject>

// Whether this machine has any network at all, from the platform's
// reachability reports. It is a hint only: socket errors and heartbeats decide
// whether the server is really reachable, so an unknown state counts as
// "some network".
class Connectivity : public QObject {
    Q_OBJECT
public:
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
    void onPlatformReport(bool hasNetwork);

    bool hasNetwork_ = true;
    bool injected_ = false;
};
