#include "state/forward_choice.h"

#include "utils/pinyin_util.h"

ForwardChoice::ForwardChoice(QList<ConversationItem> candidates)
    : all_(std::move(candidates)), shown_(all_) {}

QList<ConversationItem> ForwardChoice::targets(QList<ConversationItem> items,
                                               const std::optional<From> &from) {
    auto isFrom = [&from](const ConversationItem &it) {
        if (!from) {
            return false;
        }
        if (it.id == from->key) {
            return true;
        }
        const bool group = it.kind == QLatin1String("group");
        if (from->group) {
            return group && !from->groupId.isEmpty() &&
                   it.groupId.value_or(QString()) == from->groupId;
        }
        return !group && !from->peerId.isEmpty() && it.peerId.value_or(QString()) == from->peerId;
    };
    QList<ConversationItem> out;
    for (ConversationItem &it : items) {
        if (it.kind != QLatin1String("official") && !isFrom(it)) {
            out.append(std::move(it));
        }
    }
    return out;
}

void ForwardChoice::filter(const QString &query) {
    const QString q = query.trimmed();
    shown_.clear();
    for (const ConversationItem &it : all_) {
        if (q.isEmpty() || PinyinUtil::matches(it.name, q)) {
            shown_.append(it);
        }
    }
}

bool ForwardChoice::toggleRow(int row) {
    if (row < 0 || row >= shown_.size()) {
        return false;
    }
    const QString key = shown_.at(row).id;
    if (chosen_.contains(key)) {
        chosen_.remove(key);
    } else {
        chosen_.insert(key);
    }
    return true;
}

bool ForwardChoice::isRowChosen(int row) const {
    return row >= 0 && row < shown_.size() && isChosen(shown_.at(row));
}

QList<ConversationItem> ForwardChoice::selected() const {
    QList<ConversationItem> out;
    for (const ConversationItem &it : all_) {
        if (chosen_.contains(it.id)) {
            out.append(it);
        }
    }
    return out;
}
