#include "widgets/friend_picker_model.h"

#include "utils/friend_names.h"
#include "utils/pinyin_util.h"

FriendPickerModel::FriendPickerModel(QObject *parent) : QAbstractListModel(parent) {}

int FriendPickerModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

Qt::ItemFlags FriendPickerModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Headers are not chosen, and the arrow keys pass over them.
    return isHeader(index.row()) ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant FriendPickerModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) {
        return {};
    }
    const Row &r = rows_[std::size_t(index.row())];
    if (r.header) {
        switch (role) {
            case HeaderRole:
                return true;
            case LetterRole:
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return QString(r.letter);
            default:
                return {};
        }
    }
    const UserRecord &f = sorted_.at(r.friendIndex);
    switch (role) {
        case HeaderRole:
            return false;
        case LetterRole:
            return QString(letterOf_.at(r.friendIndex));
        case IdRole:
            return f.friendRowId();
        case Qt::DisplayRole:
        case NameRole:
            return names_.at(r.friendIndex);
        case AvatarUrlRole:
            return f.avatarUrl();
        case CheckedRole:
            return selected_.contains(f.friendRowId());
        case Qt::AccessibleTextRole:
            return QString(names_.at(r.friendIndex) + (selected_.contains(f.friendRowId())
                                                           ? QStringLiteral("，已选")
                                                           : QStringLiteral("，未选")));
        default:
            return {};
    }
}

void FriendPickerModel::setFriends(QList<UserRecord> friends, bool alreadySorted) {
    if (!alreadySorted) {
        PinyinUtil::sortByName(friends, [](const UserRecord &u) { return u.displayName(); });
    }
    sorted_ = std::move(friends);
    names_.clear();
    letterOf_.clear();
    byId_.clear();
    names_.reserve(sorted_.size());
    letterOf_.reserve(sorted_.size());
    for (int i = 0; i < int(sorted_.size()); ++i) {
        const UserRecord &u = sorted_.at(i);
        names_.append(u.displayName());
        letterOf_.append(PinyinUtil::firstLetter(names_.constLast()));
        byId_.insert(u.friendRowId(), i);
    }
    _rebuild();
}

void FriendPickerModel::setSearch(const QString &text) {
    if (text == search_) {
        return;
    }
    search_ = text;
    _rebuild();
}

void FriendPickerModel::setShowIndex(bool on) {
    if (on != showIndex_) {
        showIndex_ = on;
        _rebuild();
    }
}

void FriendPickerModel::setSelected(const QStringList &ids) {
    const QSet<QString> next(ids.cbegin(), ids.cend());
    if (next == selected_) {
        return;
    }
    // Only the rows whose tick changed repaint.
    const QSet<QString> changed = (next - selected_) + (selected_ - next);
    selected_ = next;
    for (int row = 0; row < int(rows_.size()); ++row) {
        const Row &r = rows_[std::size_t(row)];
        if (!r.header && changed.contains(sorted_.at(r.friendIndex).friendRowId())) {
            const QModelIndex i = index(row);
            Q_EMIT dataChanged(i, i, {CheckedRole, Qt::AccessibleTextRole});
        }
    }
}

bool FriendPickerModel::isHeader(int row) const {
    return row >= 0 && row < int(rows_.size()) && rows_[std::size_t(row)].header;
}

const UserRecord *FriendPickerModel::friendAt(int row) const {
    if (row < 0 || row >= int(rows_.size()) || rows_[std::size_t(row)].header) {
        return nullptr;
    }
    return &sorted_.at(rows_[std::size_t(row)].friendIndex);
}

QString FriendPickerModel::idAt(int row) const {
    const UserRecord *f = friendAt(row);
    return f ? f->friendRowId() : QString();
}

UserRecord FriendPickerModel::recordOf(const QString &id) const {
    const auto it = byId_.constFind(id);
    return it == byId_.constEnd() ? UserRecord() : sorted_.at(*it);
}

void FriendPickerModel::setRowHeights(int header, int friendRow) {
    headerHeight_ = header;
    friendHeight_ = friendRow;
}

int FriendPickerModel::rowHeight(int row) const {
    return isHeader(row) ? headerHeight_ : friendHeight_;
}

int FriendPickerModel::offsetOf(int row) const {
    int sum = 0;
    for (int i = 0; i < row && i < int(rows_.size()); ++i) {
        sum += rows_[std::size_t(i)].header ? headerHeight_ : friendHeight_;
    }
    return sum;
}

void FriendPickerModel::_rebuild() {
    beginResetModel();
    shown_.clear();
    rows_.clear();
    letterRows_.clear();
    const QString q = search_.trimmed();
    shown_.reserve(std::size_t(sorted_.size()));
    for (int i = 0; i < int(sorted_.size()); ++i) {
        if (q.isEmpty() || friendMatches(sorted_.at(i).json(), q)) {
            shown_.push_back(i);
        }
    }
    const bool headers = q.isEmpty() && showIndex_;
    rows_.reserve(shown_.size() + (headers ? 27 : 0));
    QChar last;
    for (const int i : shown_) {
        if (headers && letterOf_.at(i) != last) {
            last = letterOf_.at(i);
            letterRows_.insert(last, int(rows_.size()));
            rows_.push_back({true, last, -1});
        }
        rows_.push_back({false, QChar(), i});
    }
    endResetModel();
}
