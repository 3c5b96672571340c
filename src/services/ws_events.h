#pragma once

#include "models/ws_event.h"

#include <QObject>

class WsClient;

// The server's events as typed signals: the one WebSocket handler of the
// process decodes every frame once (ws::decode) and emits the matching
// signal. Consumers connect to the signals they need; a connection goes with
// its receiver, and receivers are called in the order they connected.
class WsEvents : public QObject {
    Q_OBJECT
public:
    static WsEvents &instance();

    // Listens to WsClient::instance() (once; later calls do nothing).
    void bind();
    // Emits the signal of an event decoded elsewhere (tests, replays).
    void dispatch(const ws::Event &event);
    // Decodes and dispatches one frame.
    void deliver(const QString &type, const QJsonObject &data);

Q_SIGNALS:
    void newMessage(const ws::NewMessage &e);
    void messageRead(const ws::MessageRead &e);
    void convRead(const ws::ConvRead &e);
    void messageGone(const ws::MessageGone &e);
    void groupUpdated(const ws::GroupUpdated &e);
    void groupDissolved(const ws::GroupDissolved &e);
    void friendsChanged(const ws::FriendsChanged &e);
    void newMoment(const ws::NewMoment &e);
    void momentLiked(const ws::MomentLiked &e);
    void momentCommented(const ws::MomentCommented &e);
    void presence(const ws::Presence &e);
    void typing(const ws::Typing &e);
    void messageAck(const ws::MessageAck &e);
    void callSignal(const ws::CallSignal &e);

private:
    WsEvents() = default;
    bool bound_ = false;
};
