#pragma once

#include "models/conversation_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The choice behind "转发给": the candidate conversations, the rows the
// search keeps (the name index's pinyin-aware rule), and the ones ticked.
// What was ticked stays ticked while the search changes; selected() gives
// them in candidate order, not in the order they were ticked.
class ForwardChoice {
public:
    explicit ForwardChoice(QList<ConversationItem> candidates = {});

    // The chat a message is forwarded from, as its screen knows it.
    struct From {
        QString key;
        bool group = false;
        QString groupId;
        QString peerId;
    };
    // The conversations that take forwarded messages: official accounts do
    // not; with `from`, neither does that chat, however its key is written.
    static QList<ConversationItem> targets(QList<ConversationItem> items,
                                           const std::optional<From> &from = std::nullopt);

    const QList<ConversationItem> &candidates() const { return all_; }
    const QList<ConversationItem> &shown() const { return shown_; }
    // Keeps the candidates whose name matches; a blank query keeps them all.
    void filter(const QString &query);
    // Flips the shown row; false when the row is out of range.
    bool toggleRow(int row);
    bool isChosen(const ConversationItem &item) const { return chosen_.contains(item.id); }
    bool isRowChosen(int row) const;
    int count() const { return int(chosen_.size()); }
    bool isEmpty() const { return chosen_.isEmpty(); }
    QList<ConversationItem> selected() const;

private:
    QList<ConversationItem> all_;
    QList<ConversationItem> shown_;
    QSet<QString> chosen_;
};
