#include "pages/desktop/moment_publish_dialog.h"

#include "state/moment_composer_state.h"
#include "theme/moments_theme.h"
#include "utils/async.h"
#include "widgets/busy_button.h"
#include "widgets/moment_composer_form.h"
#include "widgets/notice.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

MomentPublishDialog::MomentPublishDialog(QWidget *parent)
    : Sheet(parent), state_(new MomentComposerState(this)) {
    setObjectName(QStringLiteral("momentPublishDialog"));
    setWindowTitle(QStringLiteral("发布动态"));
    setAccessibleName(QStringLiteral("发布动态"));
    setMinimumWidth(MomentsTheme::dialogWidth);

    form_ = new MomentComposerForm(state_, QStringLiteral("分享新鲜事..."), body());
    cancel_ = new QPushButton(QStringLiteral("取消"), body());
    cancel_->setObjectName(QStringLiteral("publishCancel"));
    cancel_->setAccessibleName(QStringLiteral("取消"));
    cancel_->setProperty("role", "plain");
    publish_ = new BusyButton(QStringLiteral("发布"), body());
    publish_->setObjectName(QStringLiteral("publishSend"));
    publish_->setAccessibleName(QStringLiteral("发布"));
    publish_->setCompact(MomentsTheme::dialogButtonHeight);
    publish_->setToolTip(QStringLiteral("发布 (Ctrl+Enter)"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(publish_);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        state_->cancel();
        reject();
    });
    connect(publish_, &QPushButton::clicked, this, &MomentPublishDialog::publish);
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *send = new QShortcut(keys, this);
        connect(send, &QShortcut::activated, this, &MomentPublishDialog::publish);
    }
    connect(form_, &MomentComposerForm::noticeRequested, this,
            [this](const QString &text) { Notice::show(this, text); });
    connect(state_, &MomentComposerState::failed, this,
            [this](const QString &text) { Notice::show(this, text); });
    connect(state_, &MomentComposerState::changed, this, [this] {
        publish_->setBusy(state_->posting());
        publish_->setEnabled(!state_->posting());  // again after a cancel or a failure
    });
    connect(state_, &MomentComposerState::published, this, [this] {
        Q_EMIT published();
        accept();
    });
    form_->textEdit()->setFocus();
}

void MomentPublishDialog::publish() {
    if (state_->posting()) {
        return;
    }
    if (state_->text().trimmed().isEmpty() && state_->images().isEmpty() &&
        state_->video().isEmpty()) {
        Notice::show(this, QStringLiteral("请输入内容"));
        return;
    }
    startDetached(state_->publish(), "[moments] ");
}
