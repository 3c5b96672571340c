#include "models/quote_record.h"

#include "utils/json_read.h"

QuoteRecord QuoteRecord::of(const Message &m) {
    return QuoteRecord(QJsonObject{
        {QStringLiteral("id"), m.id},
        {QStringLiteral("kind"), m.kind},
        {QStringLiteral("content"), m.content.value_or(QString())},
        {QStringLiteral("from_user"), m.fromUser},
    });
}

QuoteRecord QuoteRecord::replacedBy(const QString &text) const {
    QJsonObject q = o_;
    q.insert(QStringLiteral("content"), text);
    q.insert(QStringLiteral("kind"), QStringLiteral("text"));
    return QuoteRecord(q);
}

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
    return json::name(o_.value(u"sender_name"));
}

QString QuoteRecord::fromNickname() const {
    return json::name(o_.value(u"from_nickname"));
}
