// A message record from a REST answer (history, search, favourites): every
// getter, the preview, the cache row and the meta of a media message.
#include "fuzz_support.h"
#include "models/card_record.h"
#include "models/media_meta.h"
#include "models/message.h"
#include "models/quote_record.h"
#include "utils/json_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const QJsonObject &o : fuzz::objects(data, size)) {
        const Message m = Message::fromJson(o);
        fuzz::check(m.readCount >= 0, "a read count is never negative");
        fuzz::keep(m.previewText());
        for (auto style : {Message::PreviewStyle::List, Message::PreviewStyle::Notification,
                           Message::PreviewStyle::Favorite}) {
            fuzz::keep(Message::previewFor(m.kind, m.content.value_or(QString()), style));
        }
        fuzz::check(Message::fromRow(m.toRow()).toRow() == m.toRow(),
                    "a cache row reads back as written");
        fuzz::keep(m.toJson());

        const MediaMeta meta(m.meta.value_or(QJsonObject()));
        for (const auto side : {meta.width(), meta.height()}) {
            fuzz::check(!side || (*side >= 1 && *side <= MediaMeta::kMaxSide),
                        "picture sides are within 1..kMaxSide");
        }
        const auto bytes = meta.size();
        fuzz::check(!bytes || *bytes >= 0, "a file size is never negative");
        const int secs = meta.durationSeconds();
        fuzz::check(secs >= 0 && secs <= 1000000, "a voice length is within 0..1,000,000 s");
        fuzz::keep(meta.name());
        fuzz::keep(meta.senderName());

        const QuoteRecord quote(m.replyTo.value_or(QJsonObject()));
        fuzz::keep(quote.id() + quote.kind() + quote.content() + quote.fromUser() +
                   quote.senderName());
        // A card's content is itself a JSON object.
        const CardRecord card(json::parseObject(m.content.value_or(QString()).toUtf8()));
        fuzz::keep(card.userId() + card.nickname() + card.xid() + card.avatarUrl());
    }
    return 0;
}
