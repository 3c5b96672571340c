#include "state/friend_list_source.h"

#include "services/friend_service.h"
#include "services/ws_events.h"
#include "utils/async.h"

#include <QPointer>

FriendListSource::FriendListSource(QObject *parent) : ContactSearchSource(parent) {
    connect(&WsEvents::instance(), &WsEvents::friendsChanged, this, [this] { stale_ = true; });
}

void FriendListSource::refresh() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (loading_ || (!stale_ && now - loadedAt_ < kMinInterval.count())) {
        return;
    }
    _load();
}

void FriendListSource::setFriends(QList<QJsonObject> friends) {
    friends_ = std::move(friends);
    loadedAt_ = QDateTime::currentMSecsSinceEpoch();
    stale_ = false;
    Q_EMIT changed();
}

void FriendListSource::_load() {
    loading_ = true;
    QPointer<FriendListSource> self(this);
    FriendService::listFriends().then(
        [self](const QList<QJsonObject> &list) {
            if (self) {
                self->loading_ = false;
                self->setFriends(list);
            }
        },
        [self](const std::exception &e) {
            if (self) {
                self->loading_ = false;
            }
            qInfo().noquote() << "[search] friend list not loaded:" << e.what();
        });
}
