// Addresses inside a message text: the runs a bubble paints, and what a click
// on a link would hand to the browser (never anything but http(s) with a host).
#include "fuzz_support.h"
#include "utils/link_text.h"

namespace {

bool handOver(const QUrl &url) {
    const QString scheme = url.scheme();
    fuzz::check(scheme == QLatin1String("http") || scheme == QLatin1String("https"),
                "only http(s) reaches the browser");
    fuzz::check(!url.host().isEmpty(), "only an address with a host reaches the browser");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool replaced = (LinkText::setOpener(&handOver), true);
    fuzz::keep(replaced);

    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const QList<LinkText::Run> runs = LinkText::split(text);
    QString joined;
    for (const LinkText::Run &run : runs) {
        fuzz::check(!run.text.isEmpty(), "no run is empty");
        joined += run.text;
        if (run.isLink) {
            LinkText::open(run.text);
        }
    }
    fuzz::check(joined == text, "the runs give the text back");
    LinkText::open(text);
    return 0;
}
