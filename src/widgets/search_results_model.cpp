#include "widgets/search_results_model.h"

#include "services/upload_service.h"
#include "state/local_search.h"
#include "theme/desktop_theme.h"
#include "utils/avatar_color.h"
#include "utils/search_highlight.h"
#include "widgets/avatar.h"

#include <QPoint>

namespace {

QVariant rangesOf(const QString &text, const QString &query) {
    QList<QPoint> out;
    for (const SearchHighlight::Range &r : SearchHighlight::ranges(text, query)) {
        out.append(QPoint(r.start, r.length));
    }
    return QVariant::fromValue(out);
}

QString groupTitle(SearchResultsModel::Kind k) {
    switch (k) {
        case SearchResultsModel::Kind::Recent:
            return QStringLiteral("最近聊天");
        case SearchResultsModel::Kind::Contact:
            return QStringLiteral("联系人");
        case SearchResultsModel::Kind::Group:
            return QStringLiteral("群聊");
        default:
            return QStringLiteral("聊天记录");
    }
}

}  // namespace

SearchResultsModel::SearchResultsModel(LocalSearch *search, QObject *parent)
    : QAbstractListModel(parent), search_(search) {
    connect(search, &LocalSearch::resultsChanged, this, &SearchResultsModel::_rebuild);
    _rebuild();
}

void SearchResultsModel::_rebuild() {
    beginResetModel();
    rows_.clear();
    if (search_) {
        auto add = [this](Kind kind, qsizetype n) {
            if (n == 0) {
                return;
            }
            rows_.push_back({Kind::Header, int(kind)});
            for (int i = 0; i < n; ++i) {
                rows_.push_back({kind, i});
            }
        };
        add(Kind::Recent, search_->recent().size());
        add(Kind::Contact, search_->contacts().size());
        add(Kind::Group, search_->groups().size());
        add(Kind::Messages, search_->messages().size());
    }
    endResetModel();
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

SearchResultsModel::Kind SearchResultsModel::kindAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)].kind : Kind::Header;
}

const ConversationItem *SearchResultsModel::itemAt(int row) const {
    if (!search_ || row < 0 || row >= int(rows_.size())) {
        return nullptr;
    }
    const Row &r = rows_[std::size_t(row)];
    switch (r.kind) {
        case Kind::Recent:
            return &search_->recent().at(r.at);
        case Kind::Contact:
            return &search_->contacts().at(r.at).item;
        case Kind::Group:
            return &search_->groups().at(r.at);
        case Kind::Messages:
            return &search_->messages().at(r.at).item;
        case Kind::Header:
            break;
    }
    return nullptr;
}

QString SearchResultsModel::messageIdAt(int row) const {
    if (!search_ || kindAt(row) != Kind::Messages) {
        return {};
    }
    return search_->messages().at(rows_[std::size_t(row)].at).newest.id;
}

int SearchResultsModel::firstResultRow() const {
    for (int i = 0; i < int(rows_.size()); ++i) {
        if (rows_[std::size_t(i)].kind != Kind::Header) {
            return i;
        }
    }
    return -1;
}

Qt::ItemFlags SearchResultsModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || kindAt(index.row()) == Kind::Header) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const {
    if (!search_ || !index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    const Row &r = rows_[std::size_t(index.row())];
    const QString query = search_->query();
    if (role == KindRole) {
        return int(r.kind);
    }
    if (r.kind == Kind::Header) {
        if (role == Qt::DisplayRole || role == TitleRole || role == Qt::AccessibleTextRole) {
            return groupTitle(Kind(r.at));
        }
        return {};
    }
    const ConversationItem *item = itemAt(index.row());
    QString title = item->name;
    QString detail;
    QString avatar = item->avatar.value_or(QString());
    QString accessible;
    int count = 0;
    if (r.kind == Kind::Contact) {
        const LocalSearch::Contact &c = search_->contacts().at(r.at);
        title = c.name;
        avatar = c.avatar;
        if (!c.nickname.isEmpty() && c.nickname != c.name) {
            detail = QStringLiteral("昵称：") + c.nickname;
        } else if (!c.xid.isEmpty() && c.xid.contains(query.trimmed(), Qt::CaseInsensitive)) {
            detail = QStringLiteral("汀语号：") + c.xid;
        }
        accessible = title + QStringLiteral("，联系人");
    } else if (r.kind == Kind::Group) {
        accessible = title + QStringLiteral("，群聊");
    } else if (r.kind == Kind::Recent) {
        accessible = title;
    } else {
        const LocalSearch::MessageGroup &g = search_->messages().at(r.at);
        count = g.count;
        detail = SearchHighlight::excerpt(g.newest.content, query, DesktopTheme::resultExcerptLead);
        accessible = title + QStringLiteral("，聊天记录 %1 条").arg(count);
    }
    switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return title;
        case Qt::AccessibleTextRole:
            return accessible;
        case Qt::AccessibleDescriptionRole:
        case DetailRole:
            return detail;
        case TitleRangesRole:
            return rangesOf(title, query);
        case DetailRangesRole: {
            if (r.kind != Kind::Messages) {
                return rangesOf(detail, query);
            }
            QList<SearchHighlight::Range> ranges;
            SearchHighlight::excerpt(search_->messages().at(r.at).newest.content, query,
                                     DesktopTheme::resultExcerptLead, &ranges);
            QList<QPoint> out;
            for (const auto &x : ranges) {
                out.append(QPoint(x.start, x.length));
            }
            return QVariant::fromValue(out);
        }
        case CountRole:
            return count;
        case AvatarUrlRole:
            return avatar.isEmpty() ? QString() : UploadService::resolve(avatar);
        case InitialRole: {
            const QString initial = Avatar::initialOf(title);
            return initial.isEmpty() ? QStringLiteral("?") : initial;
        }
        case AvatarColorRole: {
            const QString seed = item->peerId && !item->peerId->isEmpty()     ? *item->peerId
                                 : item->groupId && !item->groupId->isEmpty() ? *item->groupId
                                                                              : title;
            return avatarColorFor(seed);
        }
        default:
            return {};
    }
}
