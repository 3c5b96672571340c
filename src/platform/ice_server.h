#pragma once

#include <QString>

// One STUN or TURN server a call may use.
struct IceServer {
    QString url;
    QString username;    // empty for STUN
    QString credential;  // empty for STUN; never logged
};
