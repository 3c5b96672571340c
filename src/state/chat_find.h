#pragma once

#include "services/message_search_index.h"

#include <QList>
#include <QObject>
#include <QString>

// Find in one chat: the cached messages of the conversation that match what
// was typed, newest first, and the one shown. "Previous" goes to older
// matches (up the timeline), "next" to newer ones.
class ChatFind : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 500;

    explicit ChatFind(QString conversationId, QObject *parent = nullptr);

    // Runs the search; the newest match (or `preferId` when it is among them)
    // becomes the current one.
    void setQuery(const QString &text, const QString &preferId = {});
    QString query() const { return query_; }
    int count() const { return int(hits_.size()); }
    // 0 is the newest match; -1 without matches.
    int current() const { return current_; }
    QString currentId() const;
    const QList<MessageHit> &hits() const { return hits_; }
    // "2/5" counted from the oldest, as the timeline reads; "无结果" without matches.
    QString positionText() const;

    void previous();
    void next();

Q_SIGNALS:
    // The results or the current match changed; `id` is the message to show (may be empty).
    void currentChanged(const QString &id);

private:
    void _select(int index);

    QString conversationId_;
    QString query_;
    QList<MessageHit> hits_;
    int current_ = -1;
};
