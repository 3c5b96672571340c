#include "pages/desktop/create_group_dialog.h"

#include "services/api_exception.h"
#include "state/contacts_state.h"
#include "theme/app_style.h"
#include "theme/contacts_theme.h"
#include "utils/async.h"
#include "widgets/busy_button.h"
#include "widgets/friend_picker.h"
#include "widgets/notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace C = ContactsTheme;

CreateGroupDialog::CreateGroupDialog(ContactsState &contacts, QWidget *parent)
    : Sheet(parent), contacts_(contacts) {
    setObjectName(QStringLiteral("createGroupDialog"));
    setWindowTitle(QStringLiteral("创建群聊"));
    body()->setFixedSize(C::createGroupWidth, C::createGroupHeight);
    auto *col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto *nameLabel = new QLabel(QStringLiteral("群名称"));
    AppStyle::setTextStyle(nameLabel, AppTheme::light.labelMedium);
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("groupNameField"));
    name_->setAccessibleName(QStringLiteral("群名称"));
    name_->setPlaceholderText(QStringLiteral("群名称"));
    name_->setMaxLength(30);
    nameLabel->setBuddy(name_);
    col->addWidget(nameLabel);
    col->addWidget(name_);

    auto *caption = new QLabel(QStringLiteral("选择成员"));
    AppStyle::setTextStyle(caption, AppTheme::light.labelMedium);
    col->addWidget(caption);
    FriendPicker::Options opts;
    opts.compact = true;
    picker_ = new FriendPicker(opts);
    picker_->setFriends(contacts_.sortedFriends(), true);
    col->addWidget(picker_, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("createGroupCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    create_ = new BusyButton(QStringLiteral("创建"));
    create_->setObjectName(QStringLiteral("createGroupConfirm"));
    create_->setAccessibleName(QStringLiteral("创建"));
    create_->setFixedWidth(96);
    connect(create_, &QPushButton::clicked, this, &CreateGroupDialog::create);
    connect(name_, &QLineEdit::returnPressed, this, &CreateGroupDialog::create);
    actions->addWidget(cancel);
    actions->addWidget(create_);
    col->addLayout(actions);
    name_->setFocus();
}

void CreateGroupDialog::create() {
    if (creating_) {
        return;
    }
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        Notice::show(this, QStringLiteral("请输入群名称"));
        return;
    }
    creating_ = true;
    create_->setBusy(true);
    auto task = [](QPointer<CreateGroupDialog> self, QString n, QStringList ids) -> QCoro::Task<> {
        try {
            const GroupRecord g =
                co_await self->contacts_.createGroup(std::move(n), std::move(ids));
            if (!self) {
                co_return;
            }
            self->accept();
            Q_EMIT self->created(g);
        } catch (const std::exception &e) {
            if (!self) {
                co_return;
            }
            self->creating_ = false;
            self->create_->setBusy(false);
            Notice::show(self, QStringLiteral("创建失败: ") + ApiException::textOf(e));
        }
    };
    startDetached(task(QPointer<CreateGroupDialog>(this), name, picker_->selectedIds()),
                  "[contacts] ");
}
