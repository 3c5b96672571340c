#include "widgets/forward_picker_dialog.h"

#include "services/image_cache.h"
#include "services/upload_service.h"
#include "theme/app_theme.h"
#include "widgets/card_picker_delegate.h"
#include "widgets/notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

ForwardPickerDialog::ForwardPickerDialog(QList<ConversationItem> items, int messageCount,
                                         QWidget *parent)
    : Sheet(parent)
    , choice_(ForwardChoice::targets(std::move(items)))
    , model_(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("forwardPickerDialog"));
    QString title = QStringLiteral("转发给");
    if (messageCount >= 2) {
        title += QStringLiteral(" ") + QString::number(messageCount) + QStringLiteral(" 条消息");
    }
    setWindowTitle(title);
    resize(AppTheme::composer.forwardPickerWidth, AppTheme::composer.forwardPickerHeight);
    auto *col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("forwardSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索联系人或群"));
    search_->setAccessibleName(QStringLiteral("搜索联系人或群"));
    col->addWidget(search_);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("forwardList"));
    view_->setAccessibleName(title);
    view_->setModel(model_);
    view_->setItemDelegate(new CardPickerDelegate(view_));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setUniformItemSizes(true);
    view_->setMouseTracking(true);
    col->addWidget(view_, 1);
    auto *foot = new QHBoxLayout;
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("forwardSummary"));
    foot->addWidget(summary_, 1);
    send_ = new QPushButton(this);
    send_->setObjectName(QStringLiteral("forwardSend"));
    foot->addWidget(send_);
    col->addLayout(foot);

    connect(search_, &QLineEdit::textChanged, this, &ForwardPickerDialog::_filter);
    connect(view_, &QListView::clicked, this,
            [this](const QModelIndex &index) { toggleRow(index.row()); });
    connect(view_, &QListView::activated, this,
            [this](const QModelIndex &index) { toggleRow(index.row()); });
    connect(send_, &QPushButton::clicked, this, &ForwardPickerDialog::_onSend);
    _filter();
    _syncFooter();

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
    search_->setFocus();
}

void ForwardPickerDialog::_filter() {
    choice_.filter(search_->text());
    model_->clear();
    for (const ConversationItem &it : choice_.shown()) {
        auto *item = new QStandardItem(it.name);
        item->setData(UploadService::resolve(it.avatar), CardPickerDelegate::kAvatarUrlRole);
        item->setData(choice_.isChosen(it) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        model_->appendRow(item);
    }
}

void ForwardPickerDialog::toggleRow(int row) {
    if (!choice_.toggleRow(row)) {
        return;
    }
    model_->item(row)->setData(choice_.isRowChosen(row) ? Qt::Checked : Qt::Unchecked,
                               Qt::CheckStateRole);
    _syncFooter();
}

QList<ConversationItem> ForwardPickerDialog::selected() const {
    return choice_.selected();
}

void ForwardPickerDialog::_syncFooter() {
    const int n = choice_.count();
    summary_->setText(n == 0
                          ? QStringLiteral("请选择转发对象")
                          : QStringLiteral("已选 ") + QString::number(n) + QStringLiteral(" 个"));
    send_->setText(n == 0 ? QStringLiteral("发送")
                          : QStringLiteral("发送 (") + QString::number(n) + QStringLiteral(")"));
    send_->setAccessibleName(send_->text());
}

void ForwardPickerDialog::_onSend() {
    if (choice_.isEmpty()) {
        Notice::show(this, QStringLiteral("请先勾选转发对象"));
        return;
    }
    Q_EMIT targetsChosen(selected());
}
