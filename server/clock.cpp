#include "clock.h"

#include <QDateTime>

qint64 Clock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch() + offsetMs_;
}
