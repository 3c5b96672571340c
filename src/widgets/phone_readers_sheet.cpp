#include "widgets/phone_readers_sheet.h"

#include "services/message_service.h"
#include "services/upload_service.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "utils/message_actions.h"
#include "widgets/avatar.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

PhoneReadersSheet::PhoneReadersSheet(QString messageId, QWidget *page)
    : BottomSheet(page), messageId_(std::move(messageId)) {
    setObjectName(QStringLiteral("phoneReadersSheet"));
    setAccessibleName(QStringLiteral("已读成员"));
    setHeightShare(kShare);
    setDragRange(kMinShare, kMaxShare);
    auto *col = new QVBoxLayout(panel());
    col->setContentsMargins(16, 0, 16, 12);
    header_ = new QLabel(panel());
    header_->setObjectName(QStringLiteral("readersHeader"));
    QFont hf = header_->font();
    hf.setPixelSize(AppTheme::light.appBarTitle.pixelSize);
    hf.setWeight(QFont::Weight(AppTheme::light.appBarTitle.weight));
    header_->setFont(hf);
    col->addWidget(header_);
    stack_ = new QStackedWidget(panel());
    auto *spinnerPage = new QWidget(stack_);
    auto *sl = new QVBoxLayout(spinnerPage);
    auto *ring = new ProgressRing(spinnerPage, AppTheme::light.accent);
    ring->setFixedSize(24, 24);
    ring->setAccessibleName(QStringLiteral("正在加载"));
    sl->addWidget(ring, 0, Qt::AlignCenter);
    auto *scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("readersList"));
    scroll->setAccessibleName(QStringLiteral("已读成员"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    listPage_ = new QWidget(scroll);
    listCol_ = new QVBoxLayout(listPage_);
    listCol_->setContentsMargins(0, 0, 0, 0);
    listCol_->addStretch(1);
    scroll->setWidget(listPage_);
    scroll->viewport()->setAutoFillBackground(false);
    listPage_->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("background:transparent;"));
    empty_ = new QLabel(QStringLiteral("还没有群成员阅读这条消息"), stack_);
    empty_->setObjectName(QStringLiteral("readersEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color:%1;").arg(AppTheme::light.textSecondary.name()));
    stack_->addWidget(spinnerPage);
    stack_->addWidget(scroll);
    stack_->addWidget(empty_);
    col->addWidget(stack_, 1);

    QPointer<PhoneReadersSheet> self(this);
    auto task = [](QPointer<PhoneReadersSheet> sheet, QString id) -> QCoro::Task<> {
        QList<UserRecord> readers;
        try {
            readers = co_await MessageService::readers(id);
        } catch (const std::exception &e) {
            qInfo().noquote() << "[readers] load failed:" << e.what();
        }
        if (sheet) {
            sheet->_apply(readers, QDateTime::currentDateTime());
        }
    };
    startDetached(task(self, messageId_), "[readers] ");
}

void PhoneReadersSheet::_apply(const QList<UserRecord> &readers, const QDateTime &now) {
    loading_ = false;
    header_->setText(readers.isEmpty()
                         ? QStringLiteral("还没人读")
                         : QString::number(readers.size()) + QStringLiteral(" 人已读"));
    header_->setAccessibleName(header_->text());
    for (const UserRecord &r : readers) {
        const QString name = r.nickname();
        const QString when = MessageActions::readAtText(r.json().value(u"read_at"), now);
        auto *row = new QWidget(listPage_);
        row->setObjectName(QStringLiteral("readerRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        h->addWidget(new Avatar(UploadService::resolve(r.avatarUrl()), name, kAvatar, row));
        auto *nameLabel = new QLabel(name, row);
        nameLabel->setTextFormat(Qt::PlainText);
        h->addWidget(nameLabel, 1);
        auto *time = new QLabel(when, row);
        time->setStyleSheet(QStringLiteral("color:%1;").arg(AppTheme::light.textSecondary.name()));
        h->addWidget(time);
        const QString line = when.isEmpty() ? name : name + QLatin1Char(' ') + when;
        row->setAccessibleName(line);
        listCol_->insertWidget(listCol_->count() - 1, row);
        rows_.append(line);
    }
    stack_->setCurrentIndex(readers.isEmpty() ? 2 : 1);
    Q_EMIT loaded();
}
