#include "pages/group_members_sheet.h"

#include "services/upload_service.h"
#include "theme/app_style.h"
#include "theme/desktop_theme.h"
#include "utils/pinyin_util.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 360;
constexpr int kHeight = 480;
const QString kRemove = QStringLiteral("移除");
}  // namespace

GroupMembersSheet::GroupMembersSheet(QList<MemberRecord> members, bool removeMode,
                                     std::function<bool(const MemberRecord &)> removable,
                                     QWidget *parent)
    : Sheet(parent)
    , members_(std::move(members))
    , removeMode_(removeMode)
    , removable_(std::move(removable)) {
    setObjectName(QStringLiteral("groupMembersSheet"));
    const QString title =
        QStringLiteral("全部成员 (") + QString::number(members_.size()) + QStringLiteral(")");
    setWindowTitle(title);
    setAccessibleName(title);
    body()->setFixedSize(kWidth, kHeight);
    auto *col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("groupMembersSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索成员"));
    search_->setAccessibleName(QStringLiteral("搜索成员"));
    col->addWidget(search_);
    body_ = new QStackedWidget;
    model_ = new ContactListModel(this);
    view_ = new QListView;
    view_->setObjectName(QStringLiteral("groupMembersList"));
    view_->setAccessibleName(QStringLiteral("全部成员"));
    view_->setModel(model_);
    auto *delegate = new ContactListDelegate(view_);
    view_->setItemDelegate(delegate);
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setMouseTracking(true);
    body_->addWidget(view_);
    empty_ = new QLabel(QStringLiteral("没有匹配的成员"));
    empty_->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(empty_, DesktopTheme::emptyListText);
    body_->addWidget(empty_);
    col->addWidget(body_, 1);
    connect(search_, &QLineEdit::textChanged, this, &GroupMembersSheet::_sync);
    connect(delegate, &ContactListDelegate::actionClicked, this, [this](const QModelIndex &i, int) {
        const QString id = i.data(ContactListModel::IdRole).toString();
        accept();
        Q_EMIT removeChosen(id);
    });
    auto choose = [this, delegate](const QModelIndex &i) {
        if (delegate->takeActionHit() || removeMode_) {
            return;
        }
        const QString id = i.data(ContactListModel::IdRole).toString();
        accept();
        Q_EMIT memberChosen(id);
    };
    connect(view_, &QListView::clicked, this, choose);
    connect(view_, &QListView::activated, this, choose);
    _sync();
    search_->setFocus();
}

QString GroupMembersSheet::emptyText() const {
    return body_->currentIndex() == 1 ? empty_->text() : QString();
}

void GroupMembersSheet::_sync() {
    const QString q = search_->text().trimmed();
    std::vector<ContactRow> rows;
    for (const MemberRecord &m : std::as_const(members_)) {
        if (!q.isEmpty() && !PinyinUtil::matches(m.nickname(), q)) {
            continue;
        }
        ContactRow r;
        r.id = m.id();
        r.name = m.nickname();
        r.seed = m.id();
        r.avatarUrl = UploadService::resolve(m.avatarUrl());
        if (removeMode_ && removable_ && removable_(m)) {
            r.actions = {kRemove};
        }
        rows.push_back(std::move(r));
    }
    const bool none = rows.empty();
    model_->setRows(std::move(rows));
    body_->setCurrentIndex(none ? 1 : 0);
}
