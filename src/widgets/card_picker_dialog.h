#pragma once

#include "widgets/sheet.h"

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QList>
#include <optional>

class QLineEdit;
class QListView;
class QStandardItemModel;

// "选择名片": the contact card to send, oneself first, then the friends, with
// a search over nickname and 汀语号.
class DesktopCardPickerDialog : public Sheet {
    Q_OBJECT
public:
    // Candidates: {"user_id", "nickname", "xid", "avatar_url"}; oneself first
    // (nickname + "（我自己）") when `profile` has an "id", then each friend.
    static QList<QJsonObject> candidates(const QJsonObject &profile,
                                         const QList<QJsonObject> &friends);

    // The candidates for the user `myId`: the friends (a failure to load them
    // is thrown), with oneself first when the profile loads.
    static QCoro::Task<QList<QJsonObject>> loadCandidates(QString myId);

    explicit DesktopCardPickerDialog(QList<QJsonObject> candidates, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return search_; }
    QListView *list() const { return view_; }
    // The candidates shown for the current search text.
    QList<QJsonObject> shown() const { return shown_; }
    void chooseRow(int row);
    std::optional<QJsonObject> chosen() const { return chosen_; }

private:
    void _filter();
    void _loadPictures();

    QList<QJsonObject> all_;
    QList<QJsonObject> shown_;
    std::optional<QJsonObject> chosen_;
    QLineEdit *search_;
    QListView *view_;
    QStandardItemModel *model_;
};
