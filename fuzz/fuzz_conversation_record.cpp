// The conversation list from GET /conversations: each entry as a record, its
// cache row, and the time label the list shows for it.
#include "fuzz_support.h"
#include "models/conversation_item.h"
#include "utils/time_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const QJsonObject &o : fuzz::objects(data, size)) {
        const ConversationItem c = ConversationItem::fromJson(o);
        fuzz::check(c.unread >= 0, "an unread count is never negative");
        const ConversationItem back = ConversationItem::fromRow(c.toRow(0));
        fuzz::check(back.id == c.id && back.unread == c.unread && back.lastTime == c.lastTime,
                    "a cache row reads back as written");
        fuzz::keep(formatConvListTime(c.lastTime.value_or(0)));
        fuzz::keep(formatConvListTime(c.sortTime.value_or(0)));
        fuzz::keep(ConversationItem::peerIdFromKey(c.id));
        fuzz::keep(ConversationItem::groupIdFromKey(c.id));
    }
    return 0;
}
