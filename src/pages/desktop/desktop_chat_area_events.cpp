// DesktopChatArea: WebSocket events, scrolling and resending.

#include "pages/desktop/desktop_chat_area.h"

#include "services/token_store.h"
#include "state/conversation_state.h"
#include "utils/async.h"

#include <QTimer>

void DesktopChatArea::onWs(const QString &type, const QJsonObject &data) {
    if (closed_) {
        return;
    }
    const ws::Event event = ws::decode(type, data);
    if (const auto *e = std::get_if<ws::NewMessage>(&event)) {
        session_->onNewMessage(*e);
    } else if (const auto *e = std::get_if<ws::MessageGone>(&event)) {
        session_->onGone(*e);
    } else if (const auto *e = std::get_if<ws::MessageRead>(&event)) {
        session_->onRead(*e);
    } else if (const auto *e = std::get_if<ws::Presence>(&event)) {
        _onPresence(*e);
    } else if (const auto *e = std::get_if<ws::Typing>(&event)) {
        _onTyping(*e);
    }
}

void DesktopChatArea::_onPresence(const ws::Presence &e) {
    if (closed_ || isGroup() || e.userId != peerId()) {
        return;
    }
    online_ = e.online;
    if (e.lastSeen) {
        lastSeen_ = *e.lastSeen;
    }
    ++presenceTick_;
    Q_EMIT headerChanged();
}

void DesktopChatArea::_onGroupUpdated(const ws::GroupUpdated &e) {
    if (closed_ || !isGroup() || e.groupId != groupId()) {
        return;
    }
    const QString me = currentUserId();
    if (!me.isEmpty() && e.membersRemoved.contains(me)) {
        // The list drops the conversation; the open chat goes with it.
        if (!leavingByChoice_) {
            Q_EMIT notice(QStringLiteral("你已被移出该群"));
        }
        Q_EMIT closeRequested();
        return;
    }
    if (e.name || e.avatarUrl) {
        ConversationItem renamed = item_;
        if (e.name) {
            renamed.name = *e.name;
        }
        if (e.avatarUrl) {
            renamed.avatar = *e.avatarUrl;
        }
        setItem(renamed);
    }
    // Who is in the group and who may do what: the count in the header,
    // sender names and the viewer's role come from the members.
    static const QLatin1String kMemberKeys[] = {
        QLatin1String("members_added"), QLatin1String("role_changes"), QLatin1String("owner_id")};
    bool members = !e.membersRemoved.isEmpty();
    for (const QLatin1String &k : kMemberKeys) {
        members = members || e.changes.contains(k);
    }
    if (members) {
        startDetached(loadSenderInfo(), "[chat] ");
    }
}

void DesktopChatArea::_onGroupDissolved(const ws::GroupDissolved &e) {
    if (closed_ || !isGroup() || e.groupId != groupId()) {
        return;
    }
    if (!leavingByChoice_) {
        Q_EMIT notice(QStringLiteral("该群已解散"));
    }
    Q_EMIT closeRequested();
}

void DesktopChatArea::_onTyping(const ws::Typing &e) {
    if (closed_ || isGroup() || peerId().isEmpty() || e.from != peerId()) {
        return;
    }
    typingTimer_.stop();
    typing_ = true;
    typingTimer_.start(timings_.typingShown);
    Q_EMIT typingChanged();
}

void DesktopChatArea::_onArrived(const Message &m, bool added) {
    if (closed_) {
        return;
    }
    const QString tokenUser = TokenStore::userId().value_or(QString());
    if (added && m.fromUser != tokenUser && !atBottom_) {
        ++unseenCount_;
        Q_EMIT stateChanged();
    }
    // A burst is reported read and followed once: the first message at once,
    // the rest together when this turn of the event loop ends.
    if (arrivalsPending_) {
        readAfterArrivals_ = true;
        return;
    }
    arrivalsPending_ = true;
    _markReadIfSeen();
    QPointer<DesktopChatArea> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->closed_) {
            return;
        }
        self->arrivalsPending_ = false;
        if (self->readAfterArrivals_) {
            self->readAfterArrivals_ = false;
            self->_markReadIfSeen();
        }
        self->scrollToBottomIfNear();
    });
}

void DesktopChatArea::onMsgDeleted(const QString &deletedId) {
    if (!closed_) {
        session_->fixPreviewAfterDelete(deletedId);
    }
}

void DesktopChatArea::setRecalled(const QString &id) {
    session_->setRecalled(id);
}

void DesktopChatArea::removeMessage(const QString &id) {
    session_->removeMessage(id);
}

void DesktopChatArea::onScroll() {
    const bool attached = bool(hooks_.distanceFromBottom);
    const int fromBottom = attached ? hooks_.distanceFromBottom() : 0;
    const bool now = attached && fromBottom <= 200;
    if (now != atBottom_) {
        atBottom_ = now;
        if (atBottom_) {
            unseenCount_ = 0;
        }
        Q_EMIT stateChanged();
    }
    if (attached && hooks_.distanceFromTop && hooks_.distanceFromTop() <= 100 && hasMore() &&
        !loading() && !messages().isEmpty()) {
        startDetached(loadHistory(messages().last().createdAt), "[chat] ");
    }
    // Coming back down after paging far up: the newer ones return from the cache.
    if (attached && fromBottom <= 100 && session_->hasNewer() && !loading()) {
        QPointer<DesktopChatArea> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->closed_) {
                self->session_->loadNewer();
            }
        });
    }
}

void DesktopChatArea::scrollToBottom() {
    if (session_->hasNewer()) {
        session_->loadCached();  // far back: the newest page again, at once
    }
    if (hooks_.scrollToBottom) {
        hooks_.scrollToBottom(kBottomAnimMs);
    }
    if (unseenCount_ > 0) {
        unseenCount_ = 0;
        Q_EMIT stateChanged();
    }
}

void DesktopChatArea::scrollToBottomIfNear() {
    if (session_->hasNewer()) {
        return;  // the newest are not shown: nothing to follow
    }
    if (hooks_.distanceFromBottom && hooks_.scrollToBottom && hooks_.distanceFromBottom() <= 300) {
        hooks_.scrollToBottom(kNearAnimMs);
    }
}

QCoro::Task<> DesktopChatArea::scrollToMsg(QString id) {
    QPointer<DesktopChatArea> self(this);
    if (hooks_.isOnScreen && hooks_.isOnScreen(id)) {
        hooks_.scrollToMessage(id, kFocusAnimMs);
        co_return;
    }
    int at = indexOfMessage(id);
    if (at >= 0) {
        _animateToIndexAndFocus(at, id);
        co_return;
    }
    for (int page = 0; page < kQuotePageLimit && hasMore() && !messages().isEmpty(); ++page) {
        const qint64 oldest = messages().last().createdAt;
        co_await loadHistory(oldest);
        if (!self || closed_) {
            co_return;
        }
        at = indexOfMessage(id);
        if (at >= 0) {
            _animateToIndexAndFocus(at, id);
            co_return;
        }
    }
    // Not found within the pages searched: given up without a notice.
}

void DesktopChatArea::_animateToIndexAndFocus(int index, const QString &id) {
    if (!hooks_.scrollToFraction || messages().isEmpty()) {
        return;
    }
    hooks_.scrollToFraction(index, int(messages().size()), kBottomAnimMs);
    // The row may appear only after the next frames: look up to three times.
    QTimer::singleShot(0, this, [this, id] { _focusWhenAnchored(id, 3); });
}

void DesktopChatArea::_focusWhenAnchored(const QString &id, int triesLeft) {
    if (closed_) {
        return;
    }
    if (hooks_.hasAnchor && hooks_.hasAnchor(id)) {
        hooks_.scrollToMessage(id, kNearAnimMs);
        return;
    }
    if (triesLeft > 1) {
        QTimer::singleShot(0, this,
                           [this, id, triesLeft] { _focusWhenAnchored(id, triesLeft - 1); });
    }
}

void DesktopChatArea::insertPending(const Message &m) {
    session_->insertPending(m);
}

void DesktopChatArea::confirmSent(const QString &clientMsgId, const QString &serverId) {
    session_->confirmSent(clientMsgId, serverId);
}

void DesktopChatArea::markFailed(const QString &clientMsgId) {
    session_->markFailed(clientMsgId);
}

QCoro::Task<> DesktopChatArea::retry(QString clientMsgId) {
    session_->retry(clientMsgId);
    co_return;
}

ConversationState *DesktopChatArea::convState() const {
    return convState_;
}
