#include "widgets/phone_forward_sheet.h"

#include "services/image_cache.h"
#include "services/upload_service.h"
#include "theme/app_theme.h"
#include "widgets/card_picker_delegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

PhoneForwardSheet::PhoneForwardSheet(QList<ConversationItem> candidates, QWidget *page)
    : BottomSheet(page), choice_(std::move(candidates)), model_(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("phoneForwardSheet"));
    setAccessibleName(QStringLiteral("转发给"));
    setHeightShare(kShare);
    setDragRange(kShare, kMaxShare);
    auto *col = new QVBoxLayout(panel());
    col->setContentsMargins(12, 0, 12, 12);
    auto *head = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("取消"), panel());
    cancel_->setObjectName(QStringLiteral("forwardCancel"));
    cancel_->setAccessibleName(QStringLiteral("取消"));
    cancel_->setFlat(true);
    head->addWidget(cancel_);
    auto *title = new QLabel(QStringLiteral("转发给"), panel());
    title->setObjectName(QStringLiteral("forwardTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setPixelSize(AppTheme::light.appBarTitle.pixelSize);
    tf.setWeight(QFont::Weight(AppTheme::light.appBarTitle.weight));
    title->setFont(tf);
    head->addWidget(title, 1);
    send_ = new QPushButton(panel());
    send_->setObjectName(QStringLiteral("forwardSend"));
    head->addWidget(send_);
    col->addLayout(head);
    search_ = new QLineEdit(panel());
    search_->setObjectName(QStringLiteral("forwardSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索会话"));
    search_->setAccessibleName(QStringLiteral("搜索会话"));
    search_->setClearButtonEnabled(true);
    col->addWidget(search_);
    stack_ = new QStackedWidget(panel());
    view_ = new QListView(stack_);
    view_->setObjectName(QStringLiteral("forwardList"));
    view_->setAccessibleName(QStringLiteral("会话列表"));
    view_->setModel(model_);
    view_->setItemDelegate(new CardPickerDelegate(view_));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    empty_ = new QLabel(QStringLiteral("没有匹配的会话"), stack_);
    empty_->setObjectName(QStringLiteral("forwardEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(view_);
    stack_->addWidget(empty_);
    col->addWidget(stack_, 1);

    connect(cancel_, &QPushButton::clicked, this, &BottomSheet::dismiss);
    connect(search_, &QLineEdit::textChanged, this, &PhoneForwardSheet::_filter);
    connect(view_, &QListView::clicked, this,
            [this](const QModelIndex &index) { toggleRow(index.row()); });
    connect(view_, &QListView::activated, this,
            [this](const QModelIndex &index) { toggleRow(index.row()); });
    connect(send_, &QPushButton::clicked, this, [this] {
        if (choice_.isEmpty() || dismissed()) {
            return;
        }
        const QList<ConversationItem> targets = selected();
        dismiss();
        Q_EMIT targetsChosen(targets);
    });
    _filter();
    _syncSend();

    QPointer<QListView> view(view_);
    for (const ConversationItem &it : choice_.candidates()) {
        const QString url = UploadService::resolve(it.avatar);
        if (!url.isEmpty()) {
            ImageCache::instance()
                .load(url, AppTheme::composer.pickerAvatar * 2)
                .then([view](const QImage &) {
                    if (view) {
                        view->viewport()->update();
                    }
                });
        }
    }
}

void PhoneForwardSheet::_filter() {
    choice_.filter(search_->text());
    model_->clear();
    for (const ConversationItem &it : choice_.shown()) {
        auto *item = new QStandardItem(it.name);
        item->setData(UploadService::resolve(it.avatar), CardPickerDelegate::kAvatarUrlRole);
        if (it.kind == QLatin1String("group")) {
            item->setData(QStringLiteral("群聊"), CardPickerDelegate::kSubtitleRole);
        }
        item->setData(choice_.isChosen(it) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        model_->appendRow(item);
    }
    stack_->setCurrentWidget(choice_.shown().isEmpty() ? static_cast<QWidget *>(empty_)
                                                       : static_cast<QWidget *>(view_));
}

void PhoneForwardSheet::toggleRow(int row) {
    if (!choice_.toggleRow(row)) {
        return;
    }
    model_->item(row)->setData(choice_.isRowChosen(row) ? Qt::Checked : Qt::Unchecked,
                               Qt::CheckStateRole);
    _syncSend();
}

QList<ConversationItem> PhoneForwardSheet::selected() const {
    return choice_.selected();
}

void PhoneForwardSheet::_syncSend() {
    const int n = choice_.count();
    send_->setText(n == 0 ? QStringLiteral("发送")
                          : QStringLiteral("发送(") + QString::number(n) + QStringLiteral(")"));
    send_->setAccessibleName(send_->text());
    send_->setEnabled(n > 0);
}
