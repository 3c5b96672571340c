// A session description from the peer ("call_offer" / "call_answer"): the
// Opus payload type an answer must follow, and the mid of every section.
#include "fuzz_support.h"
#include "platform/webrtc_sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString sdp = QString::fromUtf8(fuzz::bytes(data, size));
    const int pt = webrtc_sdp::opusPayloadType(sdp);
    // The payloader takes 0..127 only; anything else must read as "none".
    fuzz::check(pt == -1 || (pt >= 0 && pt <= 127), "a payload type is -1 or 0..127");
    const QStringList mids = webrtc_sdp::mids(sdp);
    fuzz::check(mids.size() <= sdp.count(QLatin1String("m=")), "one mid per media section");
    return 0;
}
