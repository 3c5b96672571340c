#include "widgets/readers_dialog.h"

#include "services/image_cache.h"
#include "services/message_service.h"
#include "services/upload_service.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "utils/avatar_color.h"
#include "widgets/avatar.h"
#include "widgets/progress_ring.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kRowAvatar = 32;

QPixmap letterPixmap(const QString &name, const QImage &picture, qreal dpr) {
    QPixmap pm(QSize(kRowAvatar, kRowAvatar) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Avatar::paint(p, QRectF(0, 0, kRowAvatar, kRowAvatar), picture, name);
    return pm;
}
}  // namespace

ReadersDialog::ReadersDialog(QString messageId, qint64 readCount, QWidget *parent)
    : Sheet(parent), messageId_(std::move(messageId)) {
    setObjectName(QStringLiteral("readersDialog"));
    setWindowTitle(QStringLiteral("已读成员 (") + QString::number(readCount) +
                   QStringLiteral("人)"));
    setFixedWidth(kWidth);
    auto *col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    auto *spinnerPage = new QWidget(stack_);
    auto *sl = new QVBoxLayout(spinnerPage);
    auto *ring = new ProgressRing(spinnerPage, AppTheme::light.accent);
    ring->setFixedSize(24, 24);
    sl->addWidget(ring, 0, Qt::AlignCenter);
    list_ = new QListWidget(stack_);
    list_->setObjectName(QStringLiteral("readersList"));
    list_->setAccessibleName(QStringLiteral("已读成员"));
    list_->setIconSize(QSize(kRowAvatar, kRowAvatar));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMaximumHeight(kListMaxHeight);
    empty_ = new QLabel(QStringLiteral("暂无已读记录"), stack_);
    empty_->setObjectName(QStringLiteral("readersEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(spinnerPage);
    stack_->addWidget(list_);
    stack_->addWidget(empty_);
    col->addWidget(stack_);

    QPointer<ReadersDialog> self(this);
    auto task = [](QPointer<ReadersDialog> dlg, QString id) -> QCoro::Task<> {
        QList<UserRecord> readers;
        try {
            readers = co_await MessageService::readers(id);
        } catch (const std::exception &e) {
            qInfo().noquote() << "[readers] load failed:" << e.what();
        }
        if (dlg) {
            dlg->_apply(readers);
        }
    };
    startDetached(task(self, messageId_), "[readers] ");
}

ReadersDialog *ReadersDialog::showFor(QWidget *parent, const QString &messageId, qint64 readCount) {
    auto *dlg = new ReadersDialog(messageId, readCount, parent ? parent->window() : nullptr);
    dlg->setAttribute(Qt::WA_DeleteOnClose, true);
    dlg->open();
    return dlg;
}

void ReadersDialog::_apply(const QList<UserRecord> &readers) {
    loading_ = false;
    const qreal dpr = devicePixelRatioF();
    for (const UserRecord &r : readers) {
        const QString name = r.nickname();
        auto *item = new QListWidgetItem(letterPixmap(name, {}, dpr), name, list_);
        item->setData(Qt::AccessibleTextRole, name);
        const QString url = UploadService::resolve(r.avatarUrl());
        if (!url.isEmpty()) {
            QPointer<QListWidget> list(list_);
            const int row = list_->count() - 1;
            auto task = [](QPointer<QListWidget> l, int at, QString u, QString n,
                           qreal ratio) -> QCoro::Task<> {
                QImage img = co_await ImageCache::instance().load(u, int(kRowAvatar * ratio));
                if (l && !img.isNull() && at < l->count()) {
                    l->item(at)->setIcon(letterPixmap(n, img, ratio));
                }
            };
            startDetached(task(list, row, url, name, dpr), "[readers] ");
        }
    }
    stack_->setCurrentWidget(readers.isEmpty() ? static_cast<QWidget *>(empty_)
                                               : static_cast<QWidget *>(list_));
    Q_EMIT loaded();
}

QStringList ReadersDialog::readerNames() const {
    QStringList out;
    for (int i = 0; i < list_->count(); ++i) {
        out << list_->item(i)->text();
    }
    return out;
}

bool ReadersDialog::showsEmpty() const {
    return !loading_ && stack_->currentWidget() == empty_;
}
