#include "pages/desktop/add_friend_dialog.h"

#include "services/api_exception.h"
#include "services/token_store.h"
#include "services/upload_service.h"
#include "state/contacts_state.h"
#include "theme/app_style.h"
#include "theme/contacts_theme.h"
#include "theme/desktop_theme.h"
#include "utils/async.h"
#include "widgets/busy_button.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"
#include "widgets/notice.h"
#include "widgets/progress_ring.h"
#include "widgets/user_card_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace C = ContactsTheme;

namespace {
constexpr const char *kTag = "[contacts] ";
constexpr int kMaxResultRows = 4;
}  // namespace

AddFriendDialog::AddFriendDialog(ContactsState &contacts, QWidget *parent)
    : Sheet(parent), contacts_(contacts) {
    setObjectName(QStringLiteral("addFriendDialog"));
    setWindowTitle(QStringLiteral("添加好友"));
    setFixedWidth(C::addFriendWidth);
    auto *col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("addFriendSearch"));
    search_->setPlaceholderText(QStringLiteral("输入用户名或 ID 搜索"));
    search_->setAccessibleName(QStringLiteral("输入手机号或汀语号搜索"));
    search_->setClearButtonEnabled(true);
    searchButton_ = new BusyButton(QStringLiteral("搜索"));
    searchButton_->setObjectName(QStringLiteral("addFriendSearchButton"));
    searchButton_->setAccessibleName(QStringLiteral("搜索"));
    searchButton_->setFixedWidth(72);
    row->addWidget(search_, 1);
    row->addWidget(searchButton_);
    col->addLayout(row);
    connect(search_, &QLineEdit::returnPressed, this, &AddFriendDialog::search);
    connect(searchButton_, &QPushButton::clicked, this, &AddFriendDialog::search);
    connect(search_, &QLineEdit::textChanged, this, [this] { _sync(); });

    ring_ = new ProgressRing(this, AppTheme::light.accent);
    ring_->setFixedSize(24, 24);
    col->addWidget(ring_, 0, Qt::AlignHCenter);

    model_ = new ContactListModel(this);
    results_ = new QListView;
    results_->setObjectName(QStringLiteral("addFriendResults"));
    results_->setAccessibleName(QStringLiteral("搜索结果"));
    results_->setModel(model_);
    auto *delegate = new ContactListDelegate(results_);
    results_->setItemDelegate(delegate);
    results_->setUniformItemSizes(true);
    results_->setFrameShape(QFrame::NoFrame);
    results_->setSelectionMode(QAbstractItemView::NoSelection);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    results_->setMouseTracking(true);
    results_->viewport()->setAttribute(Qt::WA_Hover);
    results_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    col->addWidget(results_);
    connect(delegate, &ContactListDelegate::actionClicked, this, [this](const QModelIndex &i) {
        sendRequest(i.data(ContactListModel::IdRole).toString());
    });
    connect(results_, &QListView::clicked, this, [this, delegate](const QModelIndex &i) {
        if (delegate->takeActionHit()) {
            return;
        }
        UserCardDialog::openFor(this, i.data(ContactListModel::IdRole).toString());
    });
    // Enter on a result sends it the request, as the button would.
    connect(results_, &QListView::activated, this, [this](const QModelIndex &i) {
        if (!i.data(ContactListModel::ActionsRole).toStringList().isEmpty()) {
            sendRequest(i.data(ContactListModel::IdRole).toString());
        }
    });

    message_ = new QLineEdit;
    message_->setObjectName(QStringLiteral("addFriendMessage"));
    message_->setPlaceholderText(QStringLiteral("验证消息（可选）"));
    message_->setAccessibleName(QStringLiteral("验证消息（可选）"));
    message_->setMaxLength(50);
    col->addWidget(message_);

    notFound_ = new QLabel(QStringLiteral("未找到用户"));
    notFound_->setObjectName(QStringLiteral("addFriendNotFound"));
    notFound_->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(notFound_, DesktopTheme::emptyListText);
    col->addWidget(notFound_);

    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("addFriendClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(close);
    col->addLayout(actions);

    search_->setFocus();
    _sync();
}

bool AddFriendDialog::showsNotFound() const {
    return !notFound_->isHidden();
}

void AddFriendDialog::searchFor(const QString &text) {
    search_->setText(text);
    search();
}

void AddFriendDialog::search() {
    const QString text = search_->text().trimmed();
    if (text.isEmpty() || searching_) {
        return;
    }
    searching_ = true;
    found_.clear();
    _sync();
    auto task = [](QPointer<AddFriendDialog> self, QString q) -> QCoro::Task<> {
        QList<UserRecord> list;
        try {
            QString query = q;
            list = co_await self->contacts_.search(std::move(query));
        } catch (const std::exception &e) {
            qInfo().noquote() << kTag << "search failed:" << e.what();
        }
        if (!self) {
            co_return;
        }
        self->searching_ = false;
        self->found_ = list;
        self->searchedText_ = q;
        self->_sync();
        Q_EMIT self->searched();
        if (self->cardWhenSingle_) {
            self->cardWhenSingle_ = false;
            if (list.size() == 1) {
                UserCardDialog::openFor(self, list.constFirst().id());
            }
        }
    };
    startDetached(task(QPointer<AddFriendDialog>(this), text), kTag);
}

void AddFriendDialog::sendRequest(const QString &userId) {
    if (sending_ || userId.isEmpty()) {
        return;
    }
    sending_ = true;
    _sync();
    auto task = [](QPointer<AddFriendDialog> self, QString id, QString message) -> QCoro::Task<> {
        try {
            QString target = id;
            co_await self->contacts_.sendRequest(std::move(target), std::move(message));
            if (!self) {
                co_return;
            }
            self->lastSent_ = id;
            self->sending_ = false;
            self->_sync();
            Q_EMIT self->requestSent(id);
            startDetached(self->contacts_.load(), kTag);
        } catch (const std::exception &e) {
            if (!self) {
                co_return;
            }
            self->sending_ = false;
            self->_sync();
            Notice::show(self, QStringLiteral("发送失败: ") + ApiException::textOf(e));
        }
    };
    startDetached(task(QPointer<AddFriendDialog>(this), userId, message_->text().trimmed()), kTag);
}

void AddFriendDialog::_sync() {
    searchButton_->setBusy(searching_);
    ring_->setVisible(searching_);
    const QString me = TokenStore::userId().value_or(QString());
    std::vector<ContactRow> rows;
    for (const UserRecord &u : std::as_const(found_)) {
        ContactRow r;
        r.id = u.id();
        r.name = u.nickname();
        r.subtitle = u.xid();
        r.avatarUrl = UploadService::resolve(u.avatarUrl());
        r.seed = r.id;
        if (!me.isEmpty() && r.id == me) {
            r.status = QStringLiteral("自己");
        } else if (contacts_.isFriend(r.id)) {
            r.status = QStringLiteral("已是好友");
        } else if (r.id == lastSent_) {
            r.status = QStringLiteral("已发送");
        } else {
            r.actions = {QStringLiteral("添加")};
            r.actionsEnabled = !sending_;
        }
        rows.push_back(std::move(r));
    }
    const bool any = !rows.empty();
    model_->setRows(std::move(rows));
    results_->setVisible(any);
    results_->setFixedHeight(int(qMin<qsizetype>(found_.size(), kMaxResultRows)) *
                             C::contactRowHeight);
    message_->setVisible(any);
    const QString text = search_->text().trimmed();
    notFound_->setVisible(!searching_ && !any && !text.isEmpty() && text == searchedText_);
    adjustSize();
}
