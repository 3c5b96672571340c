#pragma once

#include "models/moment_record.h"
#include "state/moments_feed_state.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVector>

// The moments of a MomentsFeedState as list rows, kept in step with its
// fine-grained signals. Each row carries a revision that changes with its
// record, so painted layouts are rebuilt only for what changed.
class MomentFeedModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, RevisionRole, OwnRole };

    explicit MomentFeedModel(MomentsFeedState *state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const MomentRecord &at(int row) const;
    MomentsFeedState *state() const { return state_; }
    // What a screen reader says for the row.
    static QString spokenText(const MomentRecord &m);

private:
    QPointer<MomentsFeedState> state_;
    QVector<quint64> revisions_;
    quint64 next_ = 1;
};
