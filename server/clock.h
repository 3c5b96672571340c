#pragma once

#include <QtGlobal>

// The server's notion of now. Tests move it forward instead of sleeping through
// windows such as the recall limit or the SMS interval.
class Clock {
public:
    qint64 nowMs() const;
    void advance(qint64 ms) { offsetMs_ += ms; }
    void setOffset(qint64 ms) { offsetMs_ = ms; }

private:
    qint64 offsetMs_ = 0;
};
