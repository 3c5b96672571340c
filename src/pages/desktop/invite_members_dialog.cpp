#include "pages/desktop/invite_members_dialog.h"

#include "theme/app_theme.h"
#include "widgets/friend_picker.h"

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {
constexpr int kWidth = 380;
constexpr int kHeight = 440;
}  // namespace

InviteMembersDialog::InviteMembersDialog(QList<UserRecord> candidates, bool phone, QWidget *parent)
    : Sheet(parent), phone_(phone) {
    setObjectName(QStringLiteral("inviteMembersDialog"));
    const QString title = phone ? QStringLiteral("选择好友") : QStringLiteral("邀请成员");
    setWindowTitle(title);
    setAccessibleName(title);
    body()->setFixedSize(kWidth, kHeight);
    auto *col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    FriendPicker::Options opts;
    opts.compact = !phone;
    opts.showSelectedBar = phone;
    opts.autofocus = true;
    picker_ = new FriendPicker(opts, body());
    picker_->setFriends(std::move(candidates));
    col->addWidget(picker_, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), body());
    cancel->setObjectName(QStringLiteral("inviteCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setProperty("role", "plain");
    invite_ = new QPushButton(body());
    invite_->setObjectName(QStringLiteral("inviteConfirm"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(invite_, &QPushButton::clicked, this, [this] {
        if (!chosen().isEmpty()) {
            accept();
        }
    });
    connect(picker_, &FriendPicker::selectionChanged, this, &InviteMembersDialog::_sync);
    actions->addWidget(cancel);
    actions->addWidget(invite_);
    col->addLayout(actions);
    _sync();
}

QStringList InviteMembersDialog::chosen() const {
    return picker_->selectedIds();
}

void InviteMembersDialog::_sync() {
    const int n = int(chosen().size());
    const QString text = phone_
                             ? QStringLiteral("确定(") + QString::number(n) + QStringLiteral(")")
                             : QStringLiteral("邀请 (") + QString::number(n) + QStringLiteral(")");
    invite_->setText(text);
    invite_->setAccessibleName(text);
    invite_->setEnabled(n > 0);
}

QCoro::Task<std::optional<QStringList>> chooseInvitees(QWidget *parent,
                                                       QList<UserRecord> candidates, bool phone) {
    auto *dialog =
        new InviteMembersDialog(std::move(candidates), phone, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto promise = std::make_shared<QPromise<std::optional<QStringList>>>();
    promise->start();
    auto answer = [promise](std::optional<QStringList> v) {
        if (!promise->future().isFinished()) {
            promise->addResult(std::move(v));
            promise->finish();
        }
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) {
        if (result == QDialog::Accepted) {
            answer(dialog->chosen());
        } else {
            answer(std::nullopt);
        }
    });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer(std::nullopt); });
    dialog->open();
    QFuture<std::optional<QStringList>> future = promise->future();
    co_return co_await future;
}
