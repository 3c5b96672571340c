#include "pages/friend_groups_page.h"

#include "services/api_exception.h"
#include "state/contacts_state.h"
#include "theme/app_style.h"
#include "theme/contacts_icons.h"
#include "theme/desktop_theme.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"
#include "widgets/notice.h"
#include "widgets/progress_ring.h"
#include "widgets/text_prompt_dialog.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr const char *kTag = "[contacts] ";
}

FriendGroupsPage::FriendGroupsPage(ContactsState &contacts, Router *router, QWidget *parent)
    : PageFrame(QStringLiteral("好友分组"), router, parent), contacts_(contacts) {
    setObjectName(QStringLiteral("friendGroupsPage"));
    create_ =
        addAction(ContactsIcons::icon(ContactsIcons::Kind::plus, 20, AppTheme::light.textPrimary),
                  QStringLiteral("新建分组"), "createFriendGroupButton");
    connect(create_, &QToolButton::clicked, this, [this] { startDetached(create(), kTag); });

    body_ = new QStackedWidget;
    auto *spinPage = new QWidget;
    auto *sl = new QVBoxLayout(spinPage);
    auto *ring = new ProgressRing(spinPage, AppTheme::light.accent);
    ring->setFixedSize(24, 24);
    sl->addWidget(ring, 0, Qt::AlignCenter);
    body_->addWidget(spinPage);
    auto *empty = new QLabel(QStringLiteral("暂无分组"));
    empty->setObjectName(QStringLiteral("friendGroupsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(empty, DesktopTheme::emptyListText);
    body_->addWidget(empty);

    model_ = new ContactListModel(this);
    view_ = new QListView;
    view_->setObjectName(QStringLiteral("friendGroupsList"));
    view_->setAccessibleName(QStringLiteral("好友分组列表"));
    view_->setModel(model_);
    auto *delegate = new ContactListDelegate(view_);
    view_->setItemDelegate(delegate);
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setMouseTracking(true);
    view_->viewport()->setAttribute(Qt::WA_Hover);
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    connect(delegate, &ContactListDelegate::actionClicked, this,
            [this](const QModelIndex &i, int action) {
                QString id = i.data(ContactListModel::IdRole).toString();
                startDetached(action == 0 ? rename(std::move(id)) : remove(std::move(id)), kTag);
            });
    body_->addWidget(view_);
    bodyLayout()->addWidget(body_, 1);

    connect(&contacts_, &ContactsState::friendGroupsChanged, this, &FriendGroupsPage::_sync);
    _sync();
    startDetached(load(), kTag);
}

QString FriendGroupsPage::shownState() const {
    static const char *names[] = {"loading", "empty", "list"};
    return QLatin1String(names[body_->currentIndex()]);
}

const FriendGroupRecord *FriendGroupsPage::_group(const QString &id) const {
    for (const FriendGroupRecord &g : contacts_.friendGroups()) {
        if (g.id() == id) {
            return &g;
        }
    }
    return nullptr;
}

void FriendGroupsPage::_sync() {
    std::vector<ContactRow> rows;
    for (const FriendGroupRecord &g : contacts_.friendGroups()) {
        ContactRow r;
        r.id = g.id();
        r.name = g.name();
        if (const std::optional<qint64> n = g.count()) {
            r.subtitle = QString::number(*n) + QStringLiteral(" 人");
        }
        r.seed = r.id;
        if (g.isDefault()) {
            r.status = QStringLiteral("默认");
        } else {
            r.actions = {QStringLiteral("重命名"), QStringLiteral("删除")};
        }
        rows.push_back(std::move(r));
    }
    model_->setRows(std::move(rows));
    int page = 2;
    if (loading_ && model_->rowCount() == 0) {
        page = 0;
    } else if (model_->rowCount() == 0) {
        page = 1;
    }
    body_->setCurrentIndex(page);
}

QCoro::Task<> FriendGroupsPage::load() {
    QPointer<FriendGroupsPage> self(this);
    loading_ = true;
    _sync();
    try {
        co_await contacts_.loadFriendGroups();
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "friend groups failed:" << e.what();
    }
    if (self) {
        self->loading_ = false;
        self->_sync();
        Q_EMIT self->loadedOnce();
    }
}

QCoro::Task<> FriendGroupsPage::create() {
    QPointer<FriendGroupsPage> self(this);
    QWidget *parent = this;
    QString title = QStringLiteral("新建好友分组");
    QString hint = QStringLiteral("分组名称");
    QString initial;
    QString ok = QStringLiteral("确定");
    const std::optional<QString> name = co_await promptText(
        parent, std::move(title), std::move(hint), std::move(initial), std::move(ok));
    if (!self || !name || name->isEmpty()) {
        co_return;
    }
    try {
        QString n = *name;
        co_await self->contacts_.createFriendGroup(std::move(n));
        if (self) {
            startDetached(self->load(), kTag);
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("创建失败：") + ApiException::textOf(e),
                         Notice::timings().phoneMs);
        }
    }
}

QCoro::Task<> FriendGroupsPage::rename(QString groupId) {
    QPointer<FriendGroupsPage> self(this);
    const FriendGroupRecord *g = _group(groupId);
    if (!g || g->isDefault()) {
        co_return;
    }
    const QString current = g->name();
    QWidget *parent = this;
    QString title = QStringLiteral("重命名分组");
    QString hint = QStringLiteral("分组名称");
    QString initial = current;
    QString ok = QStringLiteral("保存");
    const std::optional<QString> name = co_await promptText(
        parent, std::move(title), std::move(hint), std::move(initial), std::move(ok));
    if (!self || !name || name->isEmpty() || *name == current) {
        co_return;
    }
    try {
        QString id = groupId;
        QString n = *name;
        co_await self->contacts_.renameFriendGroup(std::move(id), std::move(n));
        if (self) {
            co_await self->load();
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("保存失败：") + ApiException::textOf(e),
                         Notice::timings().phoneMs);
        }
    }
}

QCoro::Task<> FriendGroupsPage::remove(QString groupId) {
    QPointer<FriendGroupsPage> self(this);
    const FriendGroupRecord *g = _group(groupId);
    if (!g || g->isDefault()) {
        co_return;
    }
    QWidget *parent = this;
    QString title = QStringLiteral("删除分组「") + g->name() + QStringLiteral("」？");
    QString text = QStringLiteral("分组内的好友会被移到默认分组");
    QString confirm = QStringLiteral("删除");
    const bool ok =
        co_await confirmDestructive(parent, std::move(title), std::move(text), std::move(confirm));
    if (!self || !ok) {
        co_return;
    }
    try {
        QString id = groupId;
        co_await self->contacts_.deleteFriendGroup(std::move(id));
        if (self) {
            co_await self->load();
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("删除失败：") + ApiException::textOf(e),
                         Notice::timings().phoneMs);
        }
    }
}

bool FriendGroupsPage::eventFilter(QObject *watched, QEvent *event) {
    // The keys and the right button reach the same two actions as the row's buttons.
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex cur = view_->currentIndex();
        if (cur.isValid() && key->key() == Qt::Key_F2) {
            startDetached(rename(cur.data(ContactListModel::IdRole).toString()), kTag);
            return true;
        }
        if (cur.isValid() && key->key() == Qt::Key_Delete) {
            startDetached(remove(cur.data(ContactListModel::IdRole).toString()), kTag);
            return true;
        }
    }
    if (watched == view_->viewport() && event->type() == QEvent::ContextMenu) {
        auto *cm = static_cast<QContextMenuEvent *>(event);
        const QModelIndex idx = view_->indexAt(cm->pos());
        if (idx.isValid() && !idx.data(ContactListModel::ActionsRole).toStringList().isEmpty()) {
            const QString id = idx.data(ContactListModel::IdRole).toString();
            QMenu menu(this);
            menu.addAction(QStringLiteral("重命名"), this,
                           [this, id] { startDetached(rename(id), kTag); });
            menu.addAction(QStringLiteral("删除"), this,
                           [this, id] { startDetached(remove(id), kTag); });
            menu.exec(cm->globalPos());
            return true;
        }
    }
    return PageFrame::eventFilter(watched, event);
}
