#include "pages/friend_requests_page.h"

#include "services/api_exception.h"
#include "services/upload_service.h"
#include "services/ws_events.h"
#include "state/contacts_state.h"
#include "state/social_badges_state.h"
#include "theme/app_style.h"
#include "theme/contacts_icons.h"
#include "theme/desktop_theme.h"
#include "utils/async.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"
#include "widgets/notice.h"
#include "widgets/progress_ring.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr const char *kTag = "[contacts] ";

QWidget *centred(std::initializer_list<QWidget *> parts) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->addStretch(1);
    for (QWidget *p : parts) {
        l->addWidget(p, 0, Qt::AlignHCenter);
    }
    l->addStretch(2);
    return w;
}

QLabel *line(const QString &text, const AppTheme::TextStyle &style) {
    auto *l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    AppStyle::setTextStyle(l, style);
    return l;
}

}  // namespace

FriendRequestsPage::FriendRequestsPage(ContactsState &contacts, SocialBadgesState *badges,
                                       Router *router, QWidget *parent)
    : PageFrame(QStringLiteral("新的朋友"), router, parent), contacts_(contacts), badges_(badges) {
    setObjectName(QStringLiteral("friendRequestsPage"));
    refresh_ = addAction(
        ContactsIcons::icon(ContactsIcons::Kind::refresh, 20, AppTheme::light.textPrimary),
        QStringLiteral("刷新"), "refreshButton");
    connect(refresh_, &QToolButton::clicked, this, [this] { startDetached(load(), kTag); });

    body_ = new QStackedWidget;
    auto *ring = new ProgressRing(nullptr, AppTheme::light.accent);
    ring->setFixedSize(24, 24);
    body_->addWidget(centred({ring, line(QStringLiteral("加载中..."), AppTheme::light.bodySmall)}));
    errorText_ = line(QString(), AppTheme::light.bodySmall);
    auto *retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setAccessibleName(QStringLiteral("重试"));
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(load(), kTag); });
    body_->addWidget(
        centred({line(QStringLiteral("加载失败"), AppTheme::light.titleSmall), errorText_, retry}));
    body_->addWidget(centred(
        {line(QStringLiteral("暂无好友申请"), AppTheme::light.titleSmall),
         line(QStringLiteral("当别人添加你为好友时会显示在这里"), AppTheme::light.bodySmall)}));
    model_ = new ContactListModel(this);
    view_ = new QListView;
    view_->setObjectName(QStringLiteral("requestsList"));
    view_->setAccessibleName(QStringLiteral("好友申请列表"));
    view_->setModel(model_);
    auto *delegate = new ContactListDelegate(view_);
    view_->setItemDelegate(delegate);
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setMouseTracking(true);
    view_->viewport()->setAttribute(Qt::WA_Hover);
    connect(delegate, &ContactListDelegate::actionClicked, this,
            [this](const QModelIndex &i, int action) {
                QString id = i.data(ContactListModel::IdRole).toString();
                startDetached(action == 0 ? accept(std::move(id)) : reject(std::move(id)), kTag);
            });
    // Enter accepts, Delete refuses the current request.
    connect(view_, &QListView::activated, this, [this](const QModelIndex &i) {
        if (!i.data(ContactListModel::ActionsRole).toStringList().isEmpty()) {
            startDetached(accept(i.data(ContactListModel::IdRole).toString()), kTag);
        }
    });
    body_->addWidget(view_);
    bodyLayout()->addWidget(body_, 1);

    connect(&contacts_, &ContactsState::requestsChanged, this, &FriendRequestsPage::_sync);
    connect(&WsEvents::instance(), &WsEvents::friendsChanged, this,
            [this] { startDetached(load(), kTag); });
    _sync();
    startDetached(load(), kTag);
}

void FriendRequestsPage::showEvent(QShowEvent *event) {
    PageFrame::showEvent(event);
    if (!clearedBadge_ && badges_) {
        clearedBadge_ = true;
        badges_->clearPendingFriendRequests();
    }
}

QString FriendRequestsPage::shownState() const {
    static const char *names[] = {"loading", "error", "empty", "list"};
    return QLatin1String(names[body_->currentIndex()]);
}

QCoro::Task<> FriendRequestsPage::load() {
    QPointer<FriendRequestsPage> self(this);
    loading_ = true;
    error_.reset();
    refresh_->setEnabled(false);
    _sync();
    try {
        co_await contacts_.fetchRequests();
        if (!self) {
            co_return;
        }
        self->error_.reset();
    } catch (const std::exception &e) {
        if (!self) {
            co_return;
        }
        self->error_ = ApiException::textOf(e);
    }
    self->loading_ = false;
    self->refresh_->setEnabled(true);
    self->_sync();
}

QCoro::Task<> FriendRequestsPage::accept(QString requestId) {
    QPointer<FriendRequestsPage> self(this);
    try {
        co_await contacts_.accept(std::move(requestId));
        if (self && self->badges_) {
            co_await self->badges_->refreshPendingFriendRequests();
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("接受失败：") + ApiException::textOf(e),
                         Notice::timings().phoneMs);
        }
    }
}

QCoro::Task<> FriendRequestsPage::reject(QString requestId) {
    QPointer<FriendRequestsPage> self(this);
    try {
        co_await contacts_.reject(std::move(requestId));
        if (self && self->badges_) {
            co_await self->badges_->refreshPendingFriendRequests();
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("拒绝失败：") + ApiException::textOf(e),
                         Notice::timings().phoneMs);
        }
    }
}

void FriendRequestsPage::_sync() {
    std::vector<ContactRow> rows;
    for (const FriendRequestRecord &q : contacts_.requests()) {
        ContactRow r;
        r.id = q.id();
        r.name = q.nickname().isEmpty() ? QStringLiteral("未知用户") : q.nickname();
        if (!q.message().isEmpty()) {
            r.subtitle = q.message();
        } else if (!q.xid().isEmpty()) {
            r.subtitle = QStringLiteral("汀语号：") + q.xid();
        }
        r.avatarUrl = UploadService::resolve(q.avatarUrl());
        r.seed = r.name;
        // Here any status but 0 and 1 counts as refused.
        const qint64 s = q.statusCode();
        if (s == 0) {
            r.actions = {QStringLiteral("接受"), QStringLiteral("拒绝")};
        } else {
            r.status = s == 1 ? QStringLiteral("已通过") : QStringLiteral("已拒绝");
        }
        rows.push_back(std::move(r));
    }
    model_->setRows(std::move(rows));
    int page = 3;
    if (loading_ && model_->rowCount() == 0) {
        page = 0;
    } else if (error_) {
        errorText_->setText(*error_);
        page = 1;
    } else if (model_->rowCount() == 0) {
        page = 2;
    }
    body_->setCurrentIndex(page);
}
