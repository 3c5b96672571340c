#include "widgets/conv_list_model.h"

#include "services/upload_service.h"
#include "state/conversation_state.h"
#include "utils/avatar_color.h"
#include "utils/time_display.h"
#include "widgets/avatar.h"

#include <QColor>

namespace {
constexpr int kBadgeCap = 99;
}

ConvListModel::ConvListModel(ConversationState &state, QObject *parent)
    : QAbstractListModel(parent), state_(state) {
    rows_ = _filtered();
    connect(&state_, &ConversationState::listReset, this, &ConvListModel::_rebuild);
    connect(&state_, &ConversationState::itemMoved, this, &ConvListModel::_onMoved);
    connect(&state_, &ConversationState::itemChanged, this, &ConvListModel::_onChanged);
}

int ConvListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

const ConversationItem *ConvListModel::itemAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)] : nullptr;
}

int ConvListModel::rowOf(const QString &key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->id == key) {
            return int(i);
        }
    }
    return -1;
}

QString ConvListModel::badgeText(const ConversationItem &c) {
    if (c.unread <= 0 || (c.muted && !c.mentioned)) {
        return {};
    }
    return c.unread > kBadgeCap ? QStringLiteral("99+") : QString::number(c.unread);
}

QString ConvListModel::markerText(const ConversationItem &c) {
    if (c.draft && !c.draft->isEmpty()) {
        return QStringLiteral("[草稿] ");
    }
    if (c.mentioned) {
        return QStringLiteral("[有人@了你] ");
    }
    return {};
}

QString ConvListModel::previewText(const ConversationItem &c) {
    if (c.draft && !c.draft->isEmpty()) {
        return *c.draft;
    }
    return c.lastMessage.value_or(QString());
}

bool ConvListModel::showsRedDot(const ConversationItem &c) {
    return c.unread > 0 && c.muted && !c.mentioned;
}

bool ConvListModel::matches(const ConversationItem &c, const QString &lowerSearch) {
    if (lowerSearch.isEmpty()) {
        return true;
    }
    return c.name.toLower().contains(lowerSearch) ||
           (c.lastMessage && c.lastMessage->toLower().contains(lowerSearch));
}

QVariant ConvListModel::data(const QModelIndex &index, int role) const {
    const ConversationItem *c = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!c) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return c->name;
        case KeyRole:
            return c->id;
        case AvatarUrlRole:
            return c->avatar && !c->avatar->isEmpty() ? UploadService::resolve(c->avatar)
                                                      : QString();
        case InitialRole: {
            const QString initial = Avatar::initialOf(c->name);
            return initial.isEmpty() ? QStringLiteral("?") : initial;
        }
        case AvatarColorRole: {
            const QString seed = c->peerId && !c->peerId->isEmpty()     ? *c->peerId
                                 : c->groupId && !c->groupId->isEmpty() ? *c->groupId
                                                                        : c->name;
            return avatarColorFor(seed);
        }
        case TimeRole:
            return c->lastTime && *c->lastTime != 0 ? formatConvListTime(*c->lastTime) : QString();
        case MarkerRole:
            return markerText(*c);
        case PreviewRole:
            return previewText(*c);
        case BadgeRole:
            return badgeText(*c);
        case RedDotRole:
            return showsRedDot(*c);
        case PinnedRole:
            return c->pinned;
        case MutedRole:
            return c->muted;
        case UnreadRole:
            return c->unread;
        case Qt::AccessibleTextRole: {
            QStringList parts{c->name};
            if (c->pinned) {
                parts << QStringLiteral("置顶");
            }
            const QString time = data(index, TimeRole).toString();
            if (!time.isEmpty()) {
                parts << time;
            }
            const QString line = markerText(*c) + previewText(*c);
            if (!line.trimmed().isEmpty()) {
                parts << line.trimmed();
            }
            if (c->unread > 0) {
                parts << QStringLiteral("%1条未读").arg(c->unread);
            }
            if (c->muted) {
                parts << QStringLiteral("免打扰");
            }
            return parts.join(QStringLiteral("，"));
        }
        case Qt::ToolTipRole:
            return c->name;
        default:
            return {};
    }
}

QHash<int, QByteArray> ConvListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KeyRole, "key");
    names.insert(NameRole, "name");
    names.insert(TimeRole, "time");
    names.insert(PreviewRole, "preview");
    names.insert(BadgeRole, "badge");
    return names;
}

void ConvListModel::setSearch(const QString &text) {
    if (text == search_) {
        return;
    }
    search_ = text;
    lowerSearch_ = text.toLower();
    _rebuild();
}

std::vector<const ConversationItem *> ConvListModel::_filtered() const {
    std::vector<const ConversationItem *> out;
    const int n = state_.count();
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const ConversationItem &c = state_.at(i);
        if (matches(c, lowerSearch_)) {
            out.push_back(&c);
        }
    }
    return out;
}

void ConvListModel::_rebuild() {
    beginResetModel();
    rows_ = _filtered();
    endResetModel();
}

void ConvListModel::_onMoved(int from, int to) {
    if (!lowerSearch_.isEmpty() || from < 0 || to < 0 || from >= int(rows_.size()) ||
        to >= int(rows_.size()) || int(rows_.size()) != state_.count() ||
        rows_[std::size_t(from)] != &state_.at(to)) {
        // A filtered list cannot mirror the move row for row.
        _rebuild();
        return;
    }
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    const auto begin = rows_.begin();
    if (to < from) {
        std::rotate(begin + to, begin + from, begin + from + 1);
    } else {
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    }
    endMoveRows();
}

void ConvListModel::_onChanged(const QString &key) {
    if (!lowerSearch_.isEmpty()) {
        // The change may let the row in or out of the filter.
        if (_filtered() != rows_) {
            _rebuild();
            return;
        }
    }
    const int row = rowOf(key);
    if (row >= 0) {
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i);
    }
}
