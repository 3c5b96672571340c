#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

class ConversationItem;
class ConversationState;

// The conversation list as a model over ConversationState, filtered by the
// search text. Rows follow the state's order and its fine-grained signals, so
// a new message moves one row instead of resetting the view.
class ConvListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        NameRole,         // name as listed
        AvatarUrlRole,    // loadable picture URL, empty for none
        InitialRole,      // placeholder letter ("?" for a blank name)
        AvatarColorRole,  // placeholder background (QColor)
        TimeRole,         // time label, empty without a time
        MarkerRole,       // "[草稿] ", "[有人@了你] " or empty
        PreviewRole,      // draft when there is one, else the last message
        BadgeRole,        // "5", "99+" or empty when no badge shows
        RedDotRole,       // muted with unread and no mention
        PinnedRole,
        MutedRole,
        UnreadRole,
    };

    explicit ConvListModel(ConversationState &state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSearch(const QString &text);
    QString search() const { return search_; }
    // The conversation of a row; null out of range.
    const ConversationItem *itemAt(int row) const;
    int rowOf(const QString &key) const;

    // Row texts, shared with the accessible description.
    static QString badgeText(const ConversationItem &c);
    static QString markerText(const ConversationItem &c);
    static QString previewText(const ConversationItem &c);
    static bool showsRedDot(const ConversationItem &c);
    static bool matches(const ConversationItem &c, const QString &lowerSearch);

private:
    void _rebuild();
    std::vector<const ConversationItem *> _filtered() const;
    void _onMoved(int from, int to);
    void _onChanged(const QString &key);

    ConversationState &state_;
    QString search_;
    QString lowerSearch_;
    // The rows shown, pointing into the state (its rows are held by pointer
    // and stay put until the state announces a reset).
    std::vector<const ConversationItem *> rows_;
};
