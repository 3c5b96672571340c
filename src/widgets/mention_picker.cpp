#include "widgets/mention_picker.h"

#include "models/member_record.h"
#include "theme/app_theme.h"
#include "utils/pinyin_util.h"

#include <QStandardItemModel>

MentionPicker::MentionPicker(QWidget *parent)
    : QListView(parent)
    , model_(new QStandardItemModel(this))
    , maxHeight_(AppTheme::composer.mentionMaxHeight) {
    setObjectName(QStringLiteral("mentionPicker"));
    setAccessibleName(QStringLiteral("提及成员"));
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::NoFocus);  // typing stays in the input
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        const int row = index.row();
        if (row >= 0 && row < entries_.size()) {
            Q_EMIT chosen(entries_.at(row).id, entries_.at(row).name);
        }
    });
}

QList<MentionPicker::Entry> MentionPicker::entriesFor(const QString &query, int myRole,
                                                      const QString &myId,
                                                      const QList<QString> &order,
                                                      const QHash<QString, QJsonObject> &info,
                                                      Match match) {
    QList<Entry> out;
    const QString everyone = QStringLiteral("所有人");
    if (myRole >= 1 && (query.isEmpty() || everyone.contains(query))) {
        out.append({QStringLiteral("all"), everyone});
    }
    for (const QString &id : order) {
        if (id.isEmpty() || id == myId) {
            continue;
        }
        const QString nick = MemberRecord(info.value(id)).nickname();
        const bool hit = match == Match::pinyin ? PinyinUtil::matches(nick, query)
                                                : nick.toLower().contains(query);
        if (query.isEmpty() || hit) {
            out.append({id, nick});
        }
    }
    return out;
}

void MentionPicker::setEntries(const QList<Entry> &entries) {
    if (entries == entries_) {
        return;
    }
    entries_ = entries;
    model_->clear();
    for (const Entry &e : entries_) {
        auto *item = new QStandardItem(QStringLiteral("@") + e.name);
        item->setSizeHint(QSize(0, AppTheme::composer.mentionRowHeight));
        model_->appendRow(item);
    }
    if (!entries_.isEmpty()) {
        setCurrentIndex(model_->index(0, 0));
    }
    const int rows = int(entries_.size()) * AppTheme::composer.mentionRowHeight + 2 * frameWidth();
    setFixedHeight(qMin(rows, maxHeight_));
}

void MentionPicker::setMaxListHeight(int px) {
    maxHeight_ = px;
}

QStringList MentionPicker::labels() const {
    QStringList out;
    for (const Entry &e : entries_) {
        out << QStringLiteral("@") + e.name;
    }
    return out;
}

bool MentionPicker::chooseCurrent() {
    const int row = currentIndex().row();
    if (row < 0 || row >= entries_.size()) {
        return false;
    }
    Q_EMIT chosen(entries_.at(row).id, entries_.at(row).name);
    return true;
}
