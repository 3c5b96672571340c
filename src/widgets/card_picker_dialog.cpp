#include "widgets/card_picker_dialog.h"

#include "models/card_record.h"
#include "models/user_record.h"
#include "services/friend_service.h"
#include "services/image_cache.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "widgets/card_picker_delegate.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>

QList<QJsonObject> DesktopCardPickerDialog::candidates(const QJsonObject &profile,
                                                       const QList<QJsonObject> &friends) {
    QList<QJsonObject> out;
    const UserRecord me(profile);
    if (!me.id().isEmpty()) {
        QString nick = me.nickname();
        if (nick.isEmpty()) {
            nick = QStringLiteral("我");
        }
        out.append(
            CardRecord::make(me.id(), nick + QStringLiteral("（我自己）"), me.xid(), me.avatarUrl())
                .json());
    }
    for (const QJsonObject &f : friends) {
        const UserRecord friendRecord(f);
        out.append(CardRecord::make(friendRecord.id(), friendRecord.displayName(),
                                    friendRecord.xid(), friendRecord.avatarUrl())
                       .json());
    }
    return out;
}

QCoro::Task<QList<QJsonObject>> DesktopCardPickerDialog::loadCandidates(QString myId) {
    const QList<QJsonObject> friends = co_await FriendService::listFriends();
    QJsonObject profile;
    if (!myId.isEmpty()) {
        try {
            const std::optional<UserRecord> me = co_await UserService::profile(std::move(myId));
            if (me) {
                profile = me->json();
            }
        } catch (const std::exception &) {
            // Without the profile the list starts with the friends.
        }
    }
    co_return candidates(profile, friends);
}

DesktopCardPickerDialog::DesktopCardPickerDialog(QList<QJsonObject> candidates, QWidget *parent)
    : Sheet(parent), all_(std::move(candidates)), model_(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("cardPickerDialog"));
    setWindowTitle(QStringLiteral("选择名片"));
    resize(AppTheme::composer.cardPickerWidth, AppTheme::composer.cardPickerHeight);
    auto *col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("cardSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索"));
    search_->setAccessibleName(QStringLiteral("搜索"));
    col->addWidget(search_);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("cardList"));
    view_->setAccessibleName(QStringLiteral("选择名片"));
    view_->setModel(model_);
    view_->setItemDelegate(new CardPickerDelegate(view_));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setUniformItemSizes(true);
    view_->setMouseTracking(true);
    col->addWidget(view_, 1);

    connect(search_, &QLineEdit::textChanged, this, &DesktopCardPickerDialog::_filter);
    connect(view_, &QListView::clicked, this,
            [this](const QModelIndex &index) { chooseRow(index.row()); });
    connect(view_, &QListView::activated, this,
            [this](const QModelIndex &index) { chooseRow(index.row()); });
    _filter();
    _loadPictures();
    search_->setFocus();
}

void DesktopCardPickerDialog::_filter() {
    const QString q = search_->text().trimmed().toLower();
    shown_.clear();
    model_->clear();
    for (const QJsonObject &c : all_) {
        const CardRecord card(c);
        const QString nick = card.nickname();
        const QString xid = card.xid();
        if (!q.isEmpty() && !nick.toLower().contains(q) && !xid.toLower().contains(q)) {
            continue;
        }
        shown_.append(c);
        auto *item = new QStandardItem(nick);
        if (!xid.isEmpty()) {
            item->setData(QString(QStringLiteral("ID: ") + xid), CardPickerDelegate::kSubtitleRole);
        }
        item->setData(UploadService::resolve(card.avatarUrl()), CardPickerDelegate::kAvatarUrlRole);
        item->setData(xid.isEmpty() ? nick : QString(nick + QStringLiteral(" ID: ") + xid),
                      Qt::AccessibleTextRole);
        model_->appendRow(item);
    }
}

void DesktopCardPickerDialog::_loadPictures() {
    QPointer<QListView> view(view_);
    for (const QJsonObject &c : all_) {
        const QString url = UploadService::resolve(CardRecord(c).avatarUrl());
        if (url.isEmpty()) {
            continue;
        }
        ImageCache::instance()
            .load(url, AppTheme::composer.pickerAvatar * 2)
            .then([view](const QImage &) {
                if (view) {
                    view->viewport()->update();
                }
            });
    }
}

void DesktopCardPickerDialog::chooseRow(int row) {
    if (row < 0 || row >= shown_.size()) {
        return;
    }
    chosen_ = shown_.at(row);
    accept();
}
