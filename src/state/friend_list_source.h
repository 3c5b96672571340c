#pragma once

#include "state/contact_search_source.h"

#include <QDateTime>
#include <chrono>

// The friend list read from the server, kept for the search: loaded on the
// first refresh, again after a friend event, at most once per `minInterval`
// otherwise. A failed load keeps the last list.
class FriendListSource : public ContactSearchSource {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kMinInterval{30000};

    explicit FriendListSource(QObject *parent = nullptr);

    QList<QJsonObject> friends() const override { return friends_; }
    void refresh() override;
    // Tests and callers that already hold a list.
    void setFriends(QList<QJsonObject> friends);

private:
    void _load();

    QList<QJsonObject> friends_;
    qint64 loadedAt_ = 0;
    bool loading_ = false;
    bool stale_ = true;
};
