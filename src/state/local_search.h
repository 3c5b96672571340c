#pragma once

#include "models/conversation_item.h"
#include "services/message_search_index.h"
#include "state/contact_search_source.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

class ConversationState;

// The search over what this client holds, as the user types: friends by
// remark, nickname (pinyin too: "zs", "zhangsan" and "张三" all find 张三),
// 汀语号 or phone, and one-to-one chats by name; group chats by name (pinyin
// too); and the cached messages, per conversation the number of matches and
// the newest one. Each result carries the conversation to open.
class LocalSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kContactLimit = 50;
    static constexpr int kGroupLimit = 50;
    static constexpr int kMessageLimit = 50;  // conversations with matching messages

    struct Contact {
        QString userId;
        QString name;  // remark, else nickname, else the chat's name
        QString nickname;
        QString xid;
        QString avatar;  // as the server sent it
        ConversationItem item;
    };
    struct MessageGroup {
        ConversationItem item;
        int count = 0;
        MessageHit newest;
    };

    LocalSearch(ConversationState *conversations, ContactSearchSource *contacts,
                QObject *parent = nullptr);

    // Where friends come from (the search does not own it).
    void setSource(ContactSearchSource *source);
    ContactSearchSource *source() const { return source_; }
    // Messages are left out of quick switching between chats.
    void setIncludeMessages(bool on) { includeMessages_ = on; }
    // With nothing typed, the first `n` conversations of the list (0: none).
    void setRecentLimit(int n) { recentLimit_ = n; }

    // Runs the search (an empty text clears the results).
    void setQuery(const QString &text);
    QString query() const { return query_; }
    bool isEmpty() const {
        return recent_.isEmpty() && contacts_.isEmpty() && groups_.isEmpty() && messages_.isEmpty();
    }

    const QList<ConversationItem> &recent() const { return recent_; }
    const QList<Contact> &contacts() const { return contacts_; }
    const QList<ConversationItem> &groups() const { return groups_; }
    const QList<MessageGroup> &messages() const { return messages_; }

    // The conversation to open for a friend: the listed one, else a new key.
    static ConversationItem chatWith(const QJsonObject &friendRecord,
                                     const ConversationState *conversations);

Q_SIGNALS:
    void resultsChanged();

private:
    void _run();
    void _findContacts(const QString &q);
    void _findGroups(const QString &q);
    void _findMessages(const QString &q);

    QPointer<ConversationState> conversations_;
    QPointer<ContactSearchSource> source_;
    bool includeMessages_ = true;
    int recentLimit_ = 0;
    QList<ConversationItem> recent_;
    QString query_;
    QList<Contact> contacts_;
    QList<ConversationItem> groups_;
    QList<MessageGroup> messages_;
};
