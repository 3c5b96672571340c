#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/ice_server.h"

// Small text helpers around SDP and ICE server URLs, kept apart from the
// GStreamer pipeline so that they can be checked without one.
namespace webrtc_sdp {

// The payload type (0..127) the SDP's first audio section maps to "opus/48000", or -1.
int opusPayloadType(const QString &sdp);

// The "a=mid:" of every media section, by m-line index ("" where a section has none).
QStringList mids(const QString &sdp);

// The connection address of an ICE candidate line ("candidate:1 1 UDP 2015363327
// 127.0.0.1 50000 typ host" gives "127.0.0.1"), or "" when it cannot be read.
QString candidateAddress(const QString &candidate);

// The STUN and TURN servers in the form the ICE agent takes: "stun://host:port"
// for the first STUN entry, "turn://user:credential@host:port?transport=…" for
// every TURN entry, user and credential percent-encoded.
struct AgentServers {
    QString stun;
    QStringList turn;
};
AgentServers agentServers(const QList<IceServer> &servers);

}  // namespace webrtc_sdp
