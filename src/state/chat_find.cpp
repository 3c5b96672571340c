#include "state/chat_find.h"

#include "services/local_db.h"

ChatFind::ChatFind(QString conversationId, QObject *parent)
    : QObject(parent), conversationId_(std::move(conversationId)) {}

void ChatFind::setQuery(const QString &text, const QString &preferId) {
    query_ = text;
    hits_ = text.trimmed().isEmpty()
                ? QList<MessageHit>{}
                : LocalDB::instance().searchConversation(conversationId_, text, kLimit);
    int at = hits_.isEmpty() ? -1 : 0;
    for (int i = 0; i < hits_.size() && !preferId.isEmpty(); ++i) {
        if (hits_[i].id == preferId) {
            at = i;
            break;
        }
    }
    current_ = -2;  // always announce
    _select(at);
}

QString ChatFind::currentId() const {
    return current_ >= 0 ? hits_[current_].id : QString();
}

QString ChatFind::positionText() const {
    if (query_.trimmed().isEmpty()) {
        return {};
    }
    if (hits_.isEmpty()) {
        return QStringLiteral("无结果");
    }
    return QStringLiteral("%1/%2").arg(hits_.size() - current_).arg(hits_.size());
}

void ChatFind::previous() {
    if (current_ >= 0 && current_ + 1 < hits_.size()) {
        _select(current_ + 1);
    }
}

void ChatFind::next() {
    if (current_ > 0) {
        _select(current_ - 1);
    }
}

void ChatFind::_select(int index) {
    if (index == current_) {
        return;
    }
    current_ = index;
    Q_EMIT currentChanged(currentId());
}
