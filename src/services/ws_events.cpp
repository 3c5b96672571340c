#include "services/ws_events.h"

#include "services/ws_client.h"

WsEvents &WsEvents::instance() {
    static auto *events = new WsEvents;  // lives until the process ends, like the socket
    return *events;
}

void WsEvents::bind() {
    if (bound_) {
        return;
    }
    bound_ = true;
    WsClient::instance().addHandler(
        this, [this](const QString &type, const QJsonObject &data) { deliver(type, data); });
}

void WsEvents::deliver(const QString &type, const QJsonObject &data) {
    dispatch(ws::decode(type, data));
}

void WsEvents::dispatch(const ws::Event &event) {
    struct Emit {
        WsEvents *self;
        void operator()(const ws::Ignored &) const {}
        void operator()(const ws::NewMessage &e) const { Q_EMIT self->newMessage(e); }
        void operator()(const ws::MessageRead &e) const { Q_EMIT self->messageRead(e); }
        void operator()(const ws::ConvRead &e) const { Q_EMIT self->convRead(e); }
        void operator()(const ws::MessageGone &e) const { Q_EMIT self->messageGone(e); }
        void operator()(const ws::GroupUpdated &e) const { Q_EMIT self->groupUpdated(e); }
        void operator()(const ws::GroupDissolved &e) const { Q_EMIT self->groupDissolved(e); }
        void operator()(const ws::FriendsChanged &e) const { Q_EMIT self->friendsChanged(e); }
        void operator()(const ws::NewMoment &e) const { Q_EMIT self->newMoment(e); }
        void operator()(const ws::MomentLiked &e) const { Q_EMIT self->momentLiked(e); }
        void operator()(const ws::MomentCommented &e) const { Q_EMIT self->momentCommented(e); }
        void operator()(const ws::Presence &e) const { Q_EMIT self->presence(e); }
        void operator()(const ws::Typing &e) const { Q_EMIT self->typing(e); }
        void operator()(const ws::MessageAck &e) const { Q_EMIT self->messageAck(e); }
        void operator()(const ws::CallSignal &e) const { Q_EMIT self->callSignal(e); }
    };
    std::visit(Emit{this}, event);
}
