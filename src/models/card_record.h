#pragma once

#include <QJsonObject>
#include <QString>

// The contact a card message carries (its meta), also the rows of the card
// picker: whose card, the name shown, their 汀语号 and picture.
class CardRecord {
public:
    CardRecord() = default;
    explicit CardRecord(QJsonObject o) : o_(std::move(o)) {}

    // The object a card message is sent with.
    static CardRecord make(const QString &userId, const QString &nickname, const QString &xid,
                           const QString &avatarUrl);

    const QJsonObject &json() const { return o_; }

    QString userId() const;
    QString nickname() const;
    QString xid() const;
    QString avatarUrl() const;

private:
    QJsonObject o_;
};
