#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A user as the server sends them: a profile (/user/<id>, /user/me), a friend
// of the friends list, a search result. Holds the object and reads each key
// on demand, with its fallback written once here.
class UserRecord {
public:
    UserRecord() = default;
    explicit UserRecord(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }
    bool isEmpty() const { return o_.isEmpty(); }

    // Text fields; empty when absent or null.
    QString id() const;
    QString xid() const;  // the public account id, "汀语号"
    // The little a chat keeps of a sender: name and picture.
    static UserRecord make(const QString &nickname, const QString &avatarUrl);

    // A friend row names its user by "id", older ones by "friend_id".
    QString friendRowId() const;
    QString nickname() const;
    QString remark() const;  // set by the viewer for a friend
    QString avatarUrl() const;
    QString signature() const;
    QString phone() const;  // only in one's own record and the friends list
    QString region() const;
    QString momentsCover() const;
    // The friend group a friend is filed under (friends list).
    QString friendGroupId() const;

    // The remark when it is not empty, else the nickname.
    QString displayName() const;

    // Only the boolean true counts.
    bool online() const;
    bool isFriend() const;
    // When a friend was last online, as the number the server sent (epoch ms);
    // absent when it sent none, or a text, or a number out of range.
    std::optional<qint64> lastSeenMs() const;
    // 0 when absent or not a number.
    qint64 gender() const;

    // What a partial record (an update's answer) says about a field: absent
    // when the key is missing or null, so that the field keeps its old value.
    std::optional<QString> idIfSent() const;
    std::optional<QString> xidIfSent() const;
    std::optional<QString> nicknameIfSent() const;
    std::optional<QString> avatarUrlIfSent() const;
    std::optional<QString> signatureIfSent() const;
    // The key is there at all; a null signature clears it.
    bool hasSignature() const;
    bool hasXidChangedAt() const;
    std::optional<QString> xidChangedAtIfSent() const;
    // When the 汀语号 last changed, epoch ms; absent when null, empty or not a date-time.
    std::optional<qint64> xidChangedAtMs() const;

private:
    QJsonObject o_;
};
