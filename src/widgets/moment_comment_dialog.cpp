#include "widgets/moment_comment_dialog.h"

#include "state/moments_feed_state.h"
#include "theme/app_style.h"
#include "theme/moments_theme.h"
#include "utils/async.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace M = MomentsTheme;

namespace {
constexpr int kCommentIdRole = Qt::UserRole + 1;
constexpr int kDeletableRole = Qt::UserRole + 2;
}  // namespace

MomentCommentDialog::MomentCommentDialog(MomentsFeedState *state, QString momentId, QWidget *parent)
    : Sheet(parent), state_(state), momentId_(std::move(momentId)) {
    setObjectName(QStringLiteral("momentCommentDialog"));
    setWindowTitle(QStringLiteral("评论"));
    setAccessibleName(QStringLiteral("评论"));
    setMinimumWidth(M::commentDialogWidth);

    list_ = new QListWidget(body());
    list_->setObjectName(QStringLiteral("commentList"));
    list_->setAccessibleName(QStringLiteral("评论列表"));
    list_->setWordWrap(true);
    list_->setMaximumHeight(M::commentListMax);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->installEventFilter(this);
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QListWidgetItem *item = list_->itemAt(pos);
        if (!item || !item->data(kDeletableRole).toBool()) {
            return;
        }
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const int row = list_->row(item);
        menu->addAction(QStringLiteral("删除"), this, [this, row] { deleteComment(row); });
        menu->popup(list_->viewport()->mapToGlobal(pos));
    });

    field_ = new QLineEdit(body());
    field_->setObjectName(QStringLiteral("commentField"));
    field_->setPlaceholderText(QStringLiteral("写评论..."));
    field_->setAccessibleName(QStringLiteral("写评论"));
    field_->setMaxLength(500);
    send_ = new BusyButton(QStringLiteral("发送"), body());
    send_->setObjectName(QStringLiteral("commentSend"));
    send_->setAccessibleName(QStringLiteral("发送评论"));
    send_->setCompact(M::dialogButtonHeight);
    auto *close = new QPushButton(QStringLiteral("关闭"), body());
    close->setObjectName(QStringLiteral("commentClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setProperty("role", "plain");

    auto *row = new QHBoxLayout;
    row->addWidget(field_, 1);
    row->addWidget(send_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(field_, &QLineEdit::returnPressed, this, &MomentCommentDialog::send);
    connect(send_, &QPushButton::clicked, this, &MomentCommentDialog::send);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    if (state_) {
        connect(state_, &MomentsFeedState::itemChanged, this, [this](int r) {
            if (state_ && r == state_->indexOf(momentId_)) {
                _fill();
            }
        });
    }
    _fill();
    field_->setFocus();
}

void MomentCommentDialog::_fill() {
    list_->clear();
    const int row = state_ ? state_->indexOf(momentId_) : -1;
    if (row < 0) {
        list_->hide();
        return;
    }
    const QList<CommentRecord> all = state_->items()[row].comments();
    for (const CommentRecord &c : all) {
        auto *item = new QListWidgetItem(c.nickname() + QStringLiteral(": ") + c.content());
        item->setData(kCommentIdRole, c.id());
        item->setData(kDeletableRole, c.canDelete());
        if (c.canDelete()) {
            item->setToolTip(QStringLiteral("右键或按 Delete 删除"));
        }
        list_->addItem(item);
    }
    list_->setVisible(!all.isEmpty());
    list_->scrollToBottom();
}

void MomentCommentDialog::send() {
    const QString text = field_->text().trimmed();
    if (text.isEmpty() || send_->isBusy() || !state_) {
        return;
    }
    send_->setBusy(true);
    QPointer<MomentCommentDialog> self(this);
    auto run = [](QPointer<MomentCommentDialog> self, QPointer<MomentsFeedState> state, QString id,
                  QString text) -> QCoro::Task<> {
        const bool ok = co_await state->comment(std::move(id), std::move(text));
        if (!self) {
            co_return;
        }
        self->send_->setBusy(false);
        self->send_->setEnabled(true);
        if (ok) {
            self->field_->clear();
        }
        self->field_->setFocus();
    };
    startDetached(run(self, state_, momentId_, text), "[moments] ");
}

void MomentCommentDialog::deleteComment(int row) {
    QListWidgetItem *item = list_->item(row);
    if (!item || !item->data(kDeletableRole).toBool() || !state_) {
        return;
    }
    auto run = [](QPointer<MomentCommentDialog> self, QPointer<MomentsFeedState> state,
                  QString momentId, QString commentId) -> QCoro::Task<> {
        QString title = QStringLiteral("删除评论");
        QString text = QStringLiteral("删除这条评论？");
        QString label = QStringLiteral("删除");
        const bool yes =
            co_await confirmDestructive(self, std::move(title), std::move(text), std::move(label));
        if (yes && state) {
            co_await state->deleteComment(std::move(momentId), std::move(commentId));
        }
    };
    startDetached(run(QPointer<MomentCommentDialog>(this), state_, momentId_,
                      item->data(kCommentIdRole).toString()),
                  "[moments] ");
}

bool MomentCommentDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        deleteComment(list_->currentRow());
        return true;
    }
    return Sheet::eventFilter(watched, event);
}
