#include "models/quote_record.h"

#include "utils/json_read.h"

QString QuoteRecord::id() const {
    return json::text(o_.value(u"id"));
}

QString QuoteRecord::kind() const {
    return json::optText(o_, u"kind").value_or(QStringLiteral("text"));
}

QString QuoteRecord::content() const {
    return json::text(o_.value(u"content"));
}

QString QuoteRecord::fromUser() const {
    return json::text(o_.value(u"from_user"));
}

QString QuoteRecord::senderName() const {
    return json::text(o_.value(u"sender_name"));
}
