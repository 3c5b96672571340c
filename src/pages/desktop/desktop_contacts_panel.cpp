#include "pages/desktop/desktop_contacts_panel.h"

#include "pages/desktop/add_friend_dialog.h"
#include "pages/desktop/contacts_tab_bar.h"
#include "pages/desktop/create_group_dialog.h"
#include "services/api_exception.h"
#include "services/upload_service.h"
#include "state/contacts_state.h"
#include "state/social_badges_state.h"
#include "theme/app_style.h"
#include "theme/contacts_icons.h"
#include "theme/contacts_theme.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"
#include "utils/async.h"
#include "utils/friend_names.h"
#include "utils/pinyin_util.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"
#include "widgets/lazy_clear_button.h"
#include "widgets/notice.h"
#include "widgets/progress_ring.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace C = ContactsTheme;
namespace T = DesktopTheme;

namespace {

constexpr const char *kTag = "[contacts] ";

QToolButton *headerButton(ContactsIcons::Kind icon, const QString &tip, const char *name) {
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(ContactsIcons::icon(icon, 20, AppTheme::light.textPrimary));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(30, 30);
    return b;
}

QString requestName(const FriendRequestRecord &r) {
    const QString n = r.nickname();
    return n.isEmpty() ? QStringLiteral("用户") : n;
}

}  // namespace

DesktopContactsPanel::DesktopContactsPanel(ContactsState &contacts, SocialBadgesState *badges,
                                           std::function<void(const ConversationItem &)> open,
                                           QWidget *parent)
    : QWidget(parent), contacts_(contacts), badges_(badges), open_(std::move(open)) {
    setObjectName(QStringLiteral("desktopContactsPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopContactsPanel { background: %1; }")
                      .arg(AppStyle::css(T::panelBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget;
    header->setFixedHeight(T::panelHeaderHeight);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(T::panelPadding, 0, T::panelPadding - 4, 0);
    hl->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("通讯录"));
    title->setObjectName(QStringLiteral("contactsTitle"));
    AppStyle::setTextStyle(title, T::panelHeader);
    hl->addWidget(title, 1);
    addButton_ =
        headerButton(ContactsIcons::Kind::addFriend, QStringLiteral("添加好友"), "addFriendButton");
    groupButton_ = headerButton(ContactsIcons::Kind::createGroup, QStringLiteral("创建群聊"),
                                "createGroupButton");
    moreButton_ = headerButton(ContactsIcons::Kind::more, QStringLiteral("更多"), "contactsMore");
    moreButton_->setPopupMode(QToolButton::InstantPopup);
    auto *more = new QMenu(moreButton_);
    more->addAction(QStringLiteral("好友分组"), this, [this] {
        if (navigate_) {
            navigate_(QStringLiteral("/friend-groups"));
        }
    });
    more->addAction(QStringLiteral("我的二维码"), this, [this] {
        if (navigate_) {
            navigate_(QStringLiteral("/me/qrcode"));
        }
    });
    moreButton_->setMenu(more);
    moreButton_->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    hl->addWidget(addButton_);
    hl->addWidget(groupButton_);
    hl->addWidget(moreButton_);
    layout->addWidget(header);
    connect(addButton_, &QToolButton::clicked, this, [this] { openAddFriend(); });
    connect(groupButton_, &QToolButton::clicked, this, [this] { openCreateGroup(); });

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("contactsSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索"));
    search_->setAccessibleName(QStringLiteral("搜索"));
    LazyClearButton::install(search_);
    search_->setFixedHeight(T::searchHeight);
    search_->addAction(
        DesktopIcons::icon(DesktopIcons::Kind::search, T::searchIcon, AppTheme::light.textFaint),
        QLineEdit::LeadingPosition);
    search_->setStyleSheet(
        QStringLiteral("QLineEdit#contactsSearch { min-height: %1px; max-height: %1px;"
                       " padding: 0 4px; border-radius: %2px; background: %3; }"
                       "QLineEdit#contactsSearch:focus { background: %4; }")
            .arg(T::searchHeight - 2 * AppTheme::light.fieldBorderWidth)
            .arg(T::searchRadius)
            .arg(AppStyle::css(T::searchFill), AppStyle::css(AppTheme::light.surface)));
    search_->installEventFilter(this);
    auto *searchRow = new QWidget;
    auto *sl = new QVBoxLayout(searchRow);
    sl->setContentsMargins(T::panelPadding, 0, T::panelPadding, 4);
    sl->addWidget(search_);
    layout->addWidget(searchRow);

    tabs_ = new ContactsTabBar;
    tabs_->addTab(QStringLiteral("好友"));
    tabs_->addTab(QStringLiteral("群组"));
    tabs_->addTab(QStringLiteral("好友申请"));
    layout->addWidget(tabs_);

    body_ = new QStackedWidget;
    spinner_ = new QWidget;
    auto *spl = new QVBoxLayout(spinner_);
    auto *ring = new ProgressRing(spinner_, AppTheme::light.accent);
    ring->setObjectName(QStringLiteral("contactsSpinner"));
    ring->setFixedSize(24, 24);
    spl->addWidget(ring, 0, Qt::AlignCenter);
    auto *tabPages = new QStackedWidget;
    const char *listNames[] = {"friendsList", "groupsList", "requestsList"};
    const QString listLabels[] = {QStringLiteral("好友列表"), QStringLiteral("群组列表"),
                                  QStringLiteral("好友申请列表")};
    for (int i = 0; i < 3; ++i) {
        auto *model = new ContactListModel(this);
        auto *view = new QListView;
        view->setObjectName(QLatin1String(listNames[i]));
        view->setAccessibleName(listLabels[i]);
        view->setModel(model);
        auto *delegate = new ContactListDelegate(view);
        view->setItemDelegate(delegate);
        view->setUniformItemSizes(true);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setMouseTracking(true);
        view->viewport()->setAttribute(Qt::WA_Hover);
        view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(view, &QListView::clicked, this, [this, i, delegate](const QModelIndex &idx) {
            if (!delegate->takeActionHit()) {
                _activate(i, idx.row());
            }
        });
        connect(view, &QListView::activated, this,
                [this, i](const QModelIndex &idx) { _activate(i, idx.row()); });
        connect(delegate, &ContactListDelegate::actionClicked, this,
                [this](const QModelIndex &idx, int action) {
                    if (action == 0) {
                        acceptRequest(idx.row());
                    } else {
                        rejectRequest(idx.row());
                    }
                });
        auto *empty = new QLabel;
        empty->setObjectName(QLatin1String(listNames[i]) + QStringLiteral("Empty"));
        empty->setAlignment(Qt::AlignCenter);
        AppStyle::setTextStyle(empty, T::emptyListText);
        auto *page = new QStackedWidget;
        page->addWidget(view);
        page->addWidget(empty);
        tabPages->addWidget(page);
        pages_[std::size_t(i)] = page;
        lists_[std::size_t(i)] = view;
        models_[std::size_t(i)] = model;
        empties_[std::size_t(i)] = empty;
    }
    body_->addWidget(spinner_);
    body_->addWidget(tabPages);
    layout->addWidget(body_, 1);
    connect(tabs_, &QTabBar::currentChanged, tabPages, &QStackedWidget::setCurrentIndex);
    connect(tabs_, &QTabBar::currentChanged, this, &DesktopContactsPanel::_onTabChanged);

    connect(search_, &QLineEdit::textChanged, this, [this] {
        _rebuildFriends();
        _rebuildGroups();
        _syncBody();
    });
    connect(&contacts_, &ContactsState::friendsChanged, this, [this] {
        _rebuildFriends();
        _syncBody();
    });
    connect(&contacts_, &ContactsState::groupsChanged, this, [this] {
        _rebuildGroups();
        _syncBody();
    });
    connect(&contacts_, &ContactsState::requestsChanged, this, [this] {
        _rebuildRequests();
        _syncBody();
    });
    connect(&contacts_, &ContactsState::changed, this, &DesktopContactsPanel::_syncBody);
    _rebuild();
}

int DesktopContactsPanel::tab() const {
    return tabs_->currentIndex();
}

void DesktopContactsPanel::setTab(int tab) {
    tabs_->setCurrentIndex(tab);
}

bool DesktopContactsPanel::showsSpinner() const {
    return body_->currentWidget() == spinner_;
}

QString DesktopContactsPanel::emptyText(int tab) const {
    return models_.at(std::size_t(tab))->rowCount() > 0 ? QString()
                                                        : empties_.at(std::size_t(tab))->text();
}

int DesktopContactsPanel::badgeCount() const {
    return tabs_->badge(requestsTab);
}

void DesktopContactsPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    contacts_.ensureLoaded();
}

void DesktopContactsPanel::_rebuild() {
    _rebuildFriends();
    _rebuildGroups();
    _rebuildRequests();
    _syncBody();
}

void DesktopContactsPanel::_rebuildFriends() {
    const QString q = search_->text().trimmed().toLower();
    std::vector<ContactRow> rows;
    const QList<UserRecord> &all = contacts_.sortedFriends();
    rows.reserve(std::size_t(all.size()));
    for (const UserRecord &f : all) {
        if (!q.isEmpty() && !friendNameMatches(f.json(), q)) {
            continue;
        }
        ContactRow r;
        r.id = f.friendRowId();
        r.name = f.displayName();
        r.subtitle = f.signature();
        r.avatarUrl = UploadService::resolve(f.avatarUrl());
        r.seed = r.id;
        rows.push_back(std::move(r));
    }
    models_[friendsTab]->setRows(std::move(rows));
    empties_[friendsTab]->setText(QStringLiteral("暂无好友"));
}

void DesktopContactsPanel::_rebuildGroups() {
    const QString q = search_->text().trimmed().toLower();
    std::vector<ContactRow> rows;
    for (const GroupRecord &g : contacts_.groups()) {
        if (!q.isEmpty() && !PinyinUtil::matches(g.name(), q)) {
            continue;
        }
        ContactRow r;
        r.id = g.id();
        r.name = g.name();
        if (const std::optional<int> n = g.memberCount()) {
            r.subtitle = QString::number(*n) + QStringLiteral("人");
        }
        r.avatarUrl = UploadService::resolve(g.avatarUrl());
        r.seed = r.id;
        rows.push_back(std::move(r));
    }
    models_[groupsTab]->setRows(std::move(rows));
    empties_[groupsTab]->setText(QStringLiteral("暂无群组"));
}

void DesktopContactsPanel::_rebuildRequests() {
    std::vector<ContactRow> rows;
    for (const FriendRequestRecord &q : contacts_.requests()) {
        ContactRow r;
        r.id = q.id();
        r.name = requestName(q);
        r.subtitle = q.message();
        r.avatarUrl = UploadService::resolve(q.avatarUrl());
        r.seed = r.name;
        switch (q.status()) {
            case FriendRequestRecord::accepted:
                r.status = QStringLiteral("已同意");
                r.statusColor = C::contactAccepted;
                break;
            case FriendRequestRecord::rejected:
                r.status = QStringLiteral("已拒绝");
                break;
            default:
                r.actions = {QStringLiteral("同意"), QStringLiteral("拒绝")};
                break;
        }
        rows.push_back(std::move(r));
    }
    models_[requestsTab]->setRows(std::move(rows));
    empties_[requestsTab]->setText(QStringLiteral("暂无好友申请"));
    tabs_->setBadge(requestsTab, contacts_.requestCount());
}

void DesktopContactsPanel::_syncBody() {
    body_->setCurrentIndex(contacts_.loading() ? 0 : 1);
    for (std::size_t i = 0; i < 3; ++i) {
        pages_.at(i)->setCurrentIndex(models_.at(i)->rowCount() > 0 ? 0 : 1);
    }
}

void DesktopContactsPanel::_onTabChanged(int tab) {
    if (tab == requestsTab && badges_) {
        badges_->clearPendingFriendRequests();
    }
}

ConversationItem DesktopContactsPanel::conversationFor(const UserRecord &f) {
    ConversationItem c;
    const QString id = f.friendRowId();
    c.id = QStringLiteral("p2p:") + id;
    c.kind = QStringLiteral("p2p");
    c.peerId = id;
    c.name = f.displayName();
    c.avatar = f.avatarUrl();
    return c;
}

ConversationItem DesktopContactsPanel::conversationFor(const GroupRecord &g) {
    ConversationItem c;
    c.id = QStringLiteral("group:") + g.id();
    c.kind = QStringLiteral("group");
    c.groupId = g.id();
    c.name = g.name();
    c.avatar = g.avatarUrl();
    return c;
}

void DesktopContactsPanel::_activate(int tab, int row) {
    const ContactRow *r = models_.at(std::size_t(tab))->rowAt(row);
    if (!r || !open_) {
        return;
    }
    if (tab == friendsTab) {
        if (const UserRecord *f = contacts_.friendById(r->id)) {
            open_(conversationFor(*f));
        }
    } else if (tab == groupsTab) {
        for (const GroupRecord &g : contacts_.groups()) {
            if (g.id() == r->id) {
                open_(conversationFor(g));
                return;
            }
        }
    }
}

void DesktopContactsPanel::acceptRequest(int row) {
    const ContactRow *r = models_[requestsTab]->rowAt(row);
    if (!r || r->actions.isEmpty()) {
        return;
    }
    auto task = [](QPointer<DesktopContactsPanel> self, QString id) -> QCoro::Task<> {
        try {
            co_await self->contacts_.accept(std::move(id));
            if (self) {
                Notice::show(self, QStringLiteral("已同意"));
            }
        } catch (const std::exception &e) {
            if (self) {
                Notice::show(self, QStringLiteral("操作失败: ") + ApiException::textOf(e));
            }
        }
    };
    startDetached(task(QPointer<DesktopContactsPanel>(this), r->id), kTag);
}

void DesktopContactsPanel::rejectRequest(int row) {
    const ContactRow *r = models_[requestsTab]->rowAt(row);
    if (!r || r->actions.isEmpty()) {
        return;
    }
    // A refusal that fails says nothing: the row keeps its buttons.
    startDetached(contacts_.reject(r->id), kTag);
}

AddFriendDialog *DesktopContactsPanel::openAddFriend(const QString &query) {
    if (addDialog_) {
        addDialog_->raise();
    } else {
        addDialog_ = new AddFriendDialog(contacts_, window());
        addDialog_->setAttribute(Qt::WA_DeleteOnClose, true);
        addDialog_->open();
    }
    if (!query.isEmpty()) {
        addDialog_->searchFor(query);
    }
    return addDialog_;
}

CreateGroupDialog *DesktopContactsPanel::openCreateGroup() {
    auto *dlg = new CreateGroupDialog(contacts_, window());
    dlg->setAttribute(Qt::WA_DeleteOnClose, true);
    QPointer<DesktopContactsPanel> self(this);
    connect(dlg, &CreateGroupDialog::created, this, [self](const GroupRecord &g) {
        if (self && self->open_ && !g.id().isEmpty()) {
            self->open_(conversationFor(g));
        }
    });
    dlg->open();
    return dlg;
}

void DesktopContactsPanel::openLink(const ToviLink &link) {
    AddFriendDialog *dlg = openAddFriend(link.xid);
    if (link.kind == ToviLink::Kind::user) {
        dlg->openCardWhenSingle();
    }
}

bool DesktopContactsPanel::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == search_ && key->key() == Qt::Key_Down) {
            QListView *view = lists_.at(std::size_t(tab()));
            if (view->model()->rowCount() > 0) {
                view->setFocus(Qt::TabFocusReason);
                view->setCurrentIndex(view->model()->index(0, 0));
                return true;
            }
        }
        if (watched == lists_[requestsTab]) {
            const QModelIndex cur = lists_[requestsTab]->currentIndex();
            if (cur.isValid() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                acceptRequest(cur.row());
                return true;
            }
            if (cur.isValid() && key->key() == Qt::Key_Delete) {
                rejectRequest(cur.row());
                return true;
            }
        }
    }
    if (event->type() == QEvent::ContextMenu && watched == lists_[requestsTab]->viewport()) {
        auto *cm = static_cast<QContextMenuEvent *>(event);
        const QModelIndex idx = lists_[requestsTab]->indexAt(cm->pos());
        const ContactRow *r = models_[requestsTab]->rowAt(idx.row());
        if (r && !r->actions.isEmpty()) {
            QMenu menu(this);
            const int row = idx.row();
            menu.addAction(QStringLiteral("同意"), this, [this, row] { acceptRequest(row); });
            menu.addAction(QStringLiteral("拒绝"), this, [this, row] { rejectRequest(row); });
            menu.exec(cm->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
