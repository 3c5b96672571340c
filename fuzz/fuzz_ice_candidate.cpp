// An ICE candidate line from the peer ("call_ice_candidate"), and ICE server
// entries as the settings give them (URL, user and credential, one a line).
#include "fuzz_support.h"
#include "platform/webrtc_sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const QString address = webrtc_sdp::candidateAddress(text);
    fuzz::check(address.isEmpty() || text.contains(address), "the address is part of the line");
    fuzz::check(!address.contains(QLatin1Char(' ')), "an address is one field");

    const QStringList lines = text.split(QLatin1Char('\n'));
    QList<IceServer> servers;
    for (qsizetype i = 0; i + 2 < lines.size(); i += 3) {
        servers.append({lines[i], lines[i + 1], lines[i + 2]});
    }
    const webrtc_sdp::AgentServers agent = webrtc_sdp::agentServers(servers);
    fuzz::check(agent.turn.size() <= servers.size(), "at most one TURN entry per server");
    return 0;
}
