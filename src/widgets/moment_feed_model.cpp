#include "widgets/moment_feed_model.h"

#include "state/moments_feed_state.h"
#include "utils/moment_time.h"
#include "widgets/moment_card_layout.h"

MomentFeedModel::MomentFeedModel(MomentsFeedState *state, QObject *parent)
    : QAbstractListModel(parent), state_(state) {
    auto fill = [this] {
        revisions_.clear();
        const int n = state_ ? int(state_->items().size()) : 0;
        for (int i = 0; i < n; ++i) {
            revisions_.append(next_++);
        }
    };
    fill();
    connect(state, &MomentsFeedState::reset, this, [this, fill] {
        beginResetModel();
        fill();
        endResetModel();
    });
    connect(state, &MomentsFeedState::appended, this, [this](int first, int count) {
        beginInsertRows({}, first, first + count - 1);
        for (int i = 0; i < count; ++i) {
            revisions_.insert(first + i, next_++);
        }
        endInsertRows();
    });
    connect(state, &MomentsFeedState::itemChanged, this, [this](int row) {
        if (row >= 0 && row < revisions_.size()) {
            revisions_[row] = next_++;
            Q_EMIT dataChanged(index(row), index(row));
        }
    });
    connect(state, &MomentsFeedState::itemRemoved, this, [this](int row) {
        if (row >= 0 && row < revisions_.size()) {
            beginRemoveRows({}, row, row);
            revisions_.removeAt(row);
            endRemoveRows();
        }
    });
}

int MomentFeedModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(revisions_.size());
}

const MomentRecord &MomentFeedModel::at(int row) const {
    static const MomentRecord none;
    if (!state_ || row < 0 || row >= state_->items().size()) {
        return none;
    }
    return state_->items()[row];
}

QString MomentFeedModel::spokenText(const MomentRecord &m) {
    QStringList parts;
    parts << m.nickname();
    if (!m.content().isEmpty()) {
        parts << m.content();
    }
    const int pictures = int(MomentCardLayout::picturesOf(m).size());
    if (pictures > 0) {
        parts << QStringLiteral("%1 张图片").arg(pictures);
    } else if (!MomentCardLayout::videoOf(m).isEmpty()) {
        parts << QStringLiteral("视频");
    }
    if (const QString t = MomentTime::desktopText(m.createdAtMs()); !t.isEmpty()) {
        parts << t;
    }
    parts << (m.liked() ? QStringLiteral("已赞") : QStringLiteral("未赞"));
    if (m.likeCount() > 0) {
        parts << QStringLiteral("%1 人点赞").arg(m.likeCount());
    }
    if (m.commentCount() > 0) {
        parts << QStringLiteral("%1 条评论").arg(m.commentCount());
    }
    return parts.join(QStringLiteral("，"));
}

QVariant MomentFeedModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= revisions_.size()) {
        return {};
    }
    const MomentRecord &m = at(index.row());
    switch (role) {
        case IdRole:
            return m.id();
        case RevisionRole:
            return revisions_[index.row()];
        case OwnRole:
            return MomentsFeedState::isOwn(m);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return spokenText(m);
        default:
            return {};
    }
}
