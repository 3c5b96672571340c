#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT as a Qt signal on the event loop: the handler only writes
// a byte to a socket pair, so the stop itself runs as ordinary code.
class ShutdownSignal : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignal(QObject *parent = nullptr);
    ~ShutdownSignal() override;
    // False when the signals could not be caught (the default action stays).
    bool isActive() const { return notifier_ != nullptr; }

Q_SIGNALS:
    // Once per signal received, with its number.
    void requested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *notifier_ = nullptr;
};
