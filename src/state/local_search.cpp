#include "state/local_search.h"

#include "models/user_record.h"
#include "services/local_db.h"
#include "services/search_index_builder.h"
#include "state/contact_search_source.h"
#include "state/conversation_state.h"
#include "state/message_store.h"
#include "utils/friend_names.h"
#include "utils/pinyin_util.h"

#include <QSet>

LocalSearch::LocalSearch(ConversationState *conversations, ContactSearchSource *contacts,
                         QObject *parent)
    : QObject(parent), conversations_(conversations) {
    setSource(contacts);
}

void LocalSearch::setSource(ContactSearchSource *source) {
    if (source_) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source_) {
        connect(source_, &ContactSearchSource::changed, this, [this] {
            if (!query_.trimmed().isEmpty()) {
                _run();
            }
        });
    }
}

ConversationItem LocalSearch::chatWith(const QJsonObject &friendRecord,
                                       const ConversationState *conversations) {
    const UserRecord user(friendRecord);
    const QString id = user.friendRowId();
    if (conversations) {
        if (const ConversationItem *c = conversations->findChat(QString(), id)) {
            return *c;
        }
    }
    ConversationItem item;
    item.id = ConversationItem::p2pKey(id);
    item.kind = QStringLiteral("p2p");
    item.peerId = id;
    item.name = friendDisplayName(friendRecord);
    const QString avatar = user.avatarUrl();
    if (!avatar.isEmpty()) {
        item.avatar = avatar;
    }
    return item;
}

void LocalSearch::setQuery(const QString &text) {
    const bool starting = query_.trimmed().isEmpty() && !text.trimmed().isEmpty();
    query_ = text;
    if (starting && source_) {
        source_->refresh();
    }
    if (starting && includeMessages_) {
        // Messages of chats never opened yet are found in their chat.
        MessageStore::instance().fileUnkeyed();
        // A cache from before the index is indexed now; searches scan meanwhile.
        SearchIndexBuilder::instance().start();
    }
    _run();
}

void LocalSearch::_run() {
    recent_.clear();
    contacts_.clear();
    groups_.clear();
    messages_.clear();
    const QString q = query_.trimmed();
    if (q.isEmpty() && conversations_) {
        for (int i = 0; i < conversations_->count() && i < recentLimit_; ++i) {
            recent_.append(conversations_->at(i));
        }
    }
    if (!q.isEmpty()) {
        _findContacts(q);
        _findGroups(q);
        if (includeMessages_) {
            _findMessages(q);
        }
    }
    Q_EMIT resultsChanged();
}

void LocalSearch::_findContacts(const QString &q) {
    QSet<QString> seen;
    if (source_) {
        QList<QJsonObject> friends = source_->friends();
        PinyinUtil::sortByName(friends, [](const QJsonObject &f) { return friendDisplayName(f); });
        for (const QJsonObject &f : friends) {
            if (contacts_.size() >= kContactLimit) {
                return;
            }
            if (!friendMatches(f, q)) {
                continue;
            }
            const UserRecord user(f);
            Contact c;
            c.userId = user.friendRowId();
            c.name = friendDisplayName(f);
            c.nickname = user.nickname();
            c.xid = user.xid();
            c.avatar = user.avatarUrl();
            c.item = chatWith(f, conversations_);
            seen.insert(c.userId);
            contacts_.append(std::move(c));
        }
    }
    // One-to-one chats with people who are not (or not yet known as) friends.
    if (!conversations_) {
        return;
    }
    for (int i = 0; i < conversations_->count() && contacts_.size() < kContactLimit; ++i) {
        const ConversationItem &item = conversations_->at(i);
        const QString peer = item.peerId.value_or(QString());
        if (item.kind == u"group" || peer.isEmpty() || seen.contains(peer) ||
            !PinyinUtil::matches(item.name, q)) {
            continue;
        }
        seen.insert(peer);
        Contact c;
        c.userId = peer;
        c.name = item.name;
        c.avatar = item.avatar.value_or(QString());
        c.item = item;
        contacts_.append(std::move(c));
    }
}

void LocalSearch::_findGroups(const QString &q) {
    if (!conversations_) {
        return;
    }
    for (int i = 0; i < conversations_->count() && groups_.size() < kGroupLimit; ++i) {
        const ConversationItem &item = conversations_->at(i);
        if (item.kind == u"group" && PinyinUtil::matches(item.name, q)) {
            groups_.append(item);
        }
    }
}

void LocalSearch::_findMessages(const QString &q) {
    if (!conversations_) {
        return;
    }
    // What arrived this turn is searched too.
    MessageStore::instance().flush();
    for (const MessageHitGroup &g : LocalDB::instance().searchMessages(q, kMessageLimit)) {
        // Messages of a conversation no longer listed are not offered: there is
        // nothing to open them in.
        const ConversationItem *item = conversations_->find(g.conversationId);
        if (!item) {
            continue;
        }
        messages_.append({*item, g.count, g.newest});
    }
}
