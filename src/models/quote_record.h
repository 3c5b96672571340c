#pragma once

#include "models/message.h"

#include <QJsonObject>
#include <QString>

// The quoted message a reply carries ("reply_to"): enough of it to show one
// line and to jump to it.
class QuoteRecord {
public:
    QuoteRecord() = default;
    explicit QuoteRecord(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }

    // The quote a reply to `m` carries.
    static QuoteRecord of(const Message &m);
    // The same quote showing `text` instead (the message was recalled or deleted).
    QuoteRecord replacedBy(const QString &text) const;

    QString id() const;
    // "text" when absent or null.
    QString kind() const;
    QString content() const;
    QString fromUser() const;
    QString senderName() const;
    QString fromNickname() const;

private:
    QJsonObject o_;
};
