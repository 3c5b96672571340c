#include "pages/create_group_page.h"

#include "router.h"
#include "services/api_exception.h"
#include "services/friend_service.h"
#include "services/group_service.h"
#include "theme/app_style.h"
#include "theme/group_theme.h"
#include "utils/async.h"
#include "utils/json_read.h"
#include "widgets/friend_picker.h"
#include "widgets/notice.h"
#include "widgets/progress_ring.h"

#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr const char *kTag = "[group] ";
constexpr int kNameLength = 30;
}  // namespace

CreateGroupPage::CreateGroupPage(Router *router, QWidget *parent)
    : PageFrame(QStringLiteral("创建群聊"), router, parent) {
    setObjectName(QStringLiteral("createGroupPage"));
    done_ = addAction(QIcon(), QStringLiteral("完成"), "createGroupDone");
    done_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(done_, &QToolButton::clicked, this, [this] { startDetached(create(), kTag); });

    stack_ = new QStackedWidget;
    auto *spinPage = new QWidget;
    auto *sl = new QVBoxLayout(spinPage);
    auto *ring = new ProgressRing(spinPage, AppTheme::light.accent);
    ring->setFixedSize(24, 24);
    sl->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(spinPage);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("createGroupName"));
    name_->setPlaceholderText(QStringLiteral("群聊名称（可选）"));
    name_->setAccessibleName(QStringLiteral("群聊名称（可选）"));
    name_->setMaxLength(kNameLength);
    col->addWidget(name_);
    FriendPicker::Options opts;
    opts.showIndex = true;
    opts.showSelectedBar = true;
    picker_ = new FriendPicker(opts);
    col->addWidget(picker_, 1);
    stack_->addWidget(content);
    bodyLayout()->addWidget(stack_, 1);
    connect(picker_, &FriendPicker::selectionChanged, this, &CreateGroupPage::_sync);
    _sync();
    startDetached(load(), kTag);
}

QString CreateGroupPage::chatLocation(const QString &groupId, const QString &name) {
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(groupId));
    return QStringLiteral("/chat/group:") + id + QStringLiteral("?name=") +
           QString::fromLatin1(QUrl::toPercentEncoding(name)) +
           QStringLiteral("&kind=group&group=") + id;
}

void CreateGroupPage::_sync() {
    const int n = int(picker_->selectedIds().size());
    const QString text =
        n == 0 ? QStringLiteral("完成") : QStringLiteral("完成(") + QString::number(n) + ")";
    done_->setText(text);
    done_->setAccessibleName(text);
    done_->setEnabled(n > 0 && !creating_);
    done_->setStyleSheet(
        QStringLiteral("QToolButton { color: white; background: %1; border-radius: 4px;"
                       " padding: 2px 10px; }")
            .arg(AppStyle::css(n > 0 ? AppTheme::light.accent : AppTheme::light.textFaint)));
    stack_->setCurrentIndex(loading_ ? 0 : 1);
}

QCoro::Task<> CreateGroupPage::load() {
    QPointer<CreateGroupPage> self(this);
    QList<UserRecord> friends;
    try {
        const QList<QJsonObject> list = co_await FriendService::listFriends();
        for (const QJsonObject &o : list) {
            friends.append(UserRecord(o));
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "friends failed:" << e.what();
    }
    if (!self) {
        co_return;
    }
    self->picker_->setFriends(std::move(friends));
    self->loading_ = false;
    self->_sync();
}

QCoro::Task<> CreateGroupPage::create() {
    QPointer<CreateGroupPage> self(this);
    const QStringList ids = picker_->selectedIds();
    if (ids.isEmpty()) {
        Notice::show(this, QStringLiteral("请至少选择一位好友"), Notice::timings().phoneMs);
        co_return;
    }
    if (creating_) {
        co_return;
    }
    creating_ = true;
    _sync();
    QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        name = QStringLiteral("群聊");
    }
    try {
        const QJsonObject reply = co_await GroupService::create(name, ids);
        if (!self) {
            co_return;
        }
        // The new group's id is read where the reply puts it, unwrapped.
        const QString id = json::text(reply.value(QLatin1String("id")));
        if (self->router()) {
            if (id.isEmpty()) {
                self->goBack();
            } else {
                self->router()->replace(chatLocation(id, name));
            }
        }
        co_return;
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("创建失败: ") + ApiException::textOf(e),
                         Notice::timings().phoneMs);
        }
    }
    if (self) {
        self->creating_ = false;
        self->_sync();
    }
}
