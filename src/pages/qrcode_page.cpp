#include "pages/qrcode_page.h"

#include "platform/picture_album.h"
#include "services/api_exception.h"
#include "services/setting_service.h"
#include "services/upload_service.h"
#include "state/auth_state.h"
#include "theme/app_style.h"
#include "theme/contacts_icons.h"
#include "theme/contacts_theme.h"
#include "utils/async.h"
#include "utils/json_read.h"
#include "utils/safe_file_name.h"
#include "utils/tovi_link.h"
#include "widgets/avatar.h"
#include "widgets/notice.h"
#include "widgets/progress_ring.h"
#include "widgets/qr_view.h"

#include <QBuffer>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace C = ContactsTheme;

namespace {
constexpr const char *kTag = "[qr] ";
}

QrcodePage::QrcodePage(AuthState &auth, Router *router, QWidget *parent)
    : PageFrame(QStringLiteral("我的二维码"), router, parent), auth_(auth) {
    setObjectName(QStringLiteral("qrcodePage"));
    save_ = addAction(
        ContactsIcons::icon(ContactsIcons::Kind::download, 20, AppTheme::light.textPrimary),
        QStringLiteral("保存到相册"), "qrSaveButton");
    connect(save_, &QToolButton::clicked, this, [this] { startDetached(save(), kTag); });

    card_ = new QWidget;
    card_->setObjectName(QStringLiteral("qrCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setFixedWidth(C::qrCardWidth);
    card_->setStyleSheet(QStringLiteral("#qrCard { background: %1; border-radius: 8px; }")
                             .arg(AppStyle::css(AppTheme::light.surface)));
    auto *col = new QVBoxLayout(card_);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(8);
    const QString nick = auth_.nickname().value_or(QString());
    const QString xid = auth_.xid().value_or(QString());
    auto *avatar = new Avatar(UploadService::resolve(auth_.avatarUrl()), nick, 48);
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *name = new QLabel(nick);
    name->setObjectName(QStringLiteral("qrName"));
    name->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(name, C::cardName);
    col->addWidget(name);
    if (!xid.isEmpty()) {
        auto *xidLine = new QLabel(QStringLiteral("汀语号：") + xid);
        xidLine->setObjectName(QStringLiteral("qrXid"));
        xidLine->setAlignment(Qt::AlignCenter);
        AppStyle::setTextStyle(xidLine, C::cardLine);
        col->addWidget(xidLine);
    }
    auto *qrBox = new QWidget;
    qrBox->setFixedSize(C::qrOnPage, C::qrOnPage);
    auto *stack = new QStackedLayout(qrBox);
    auto *ringBox = new QWidget;
    auto *rl = new QVBoxLayout(ringBox);
    ring_ = new ProgressRing(ringBox, AppTheme::light.accent);
    ring_->setFixedSize(28, 28);
    rl->addWidget(ring_, 0, Qt::AlignCenter);
    qr_ = new QrView(C::qrOnPage);
    qr_->setObjectName(QStringLiteral("qrView"));
    stack->addWidget(ringBox);
    stack->addWidget(qr_);
    col->addSpacing(8);
    col->addWidget(qrBox, 0, Qt::AlignHCenter);
    auto *caption = new QLabel(QStringLiteral("扫一扫二维码，添加我为好友"));
    caption->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(caption, C::cardLine);
    col->addWidget(caption);

    bodyLayout()->addStretch(1);
    bodyLayout()->addWidget(card_, 0, Qt::AlignHCenter);
    bodyLayout()->addStretch(2);
    startDetached(_load(), kTag);
}

QCoro::Task<> QrcodePage::_load() {
    QPointer<QrcodePage> self(this);
    std::optional<QString> text;
    try {
        const QJsonObject reply = co_await SettingService::myQRCode();
        for (const QString &key :
             {QStringLiteral("payload"), QStringLiteral("code"), QStringLiteral("url")}) {
            if (auto v = json::nonEmptyText(reply, key)) {
                text = *v;
                break;
            }
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "load failed:" << e.what();
        if (self) {
            text = ToviLink::userText(self->auth_.xid().value_or(QString()));
        }
    }
    if (!self) {
        co_return;
    }
    self->qrText_ = text;
    self->loading_ = false;
    self->qr_->setText(text.value_or(QString()));
    static_cast<QStackedLayout *>(self->qr_->parentWidget()->layout())->setCurrentWidget(self->qr_);
    Q_EMIT self->loaded();
}

QImage QrcodePage::renderCard(int scale) const {
    QImage img(card_->size() * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(AppTheme::light.pageBackground);
    QPainter p(&img);
    card_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    p.end();
    img.setDevicePixelRatio(1);
    return img;
}

QCoro::Task<QString> QrcodePage::save() {
    if (loading_ || saving_) {
        co_return QString();
    }
    saving_ = true;
    save_->setEnabled(false);
    QString path;
    try {
        const QImage img = renderCard(C::qrSaveScale);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (img.isNull() || !img.save(&buffer, "PNG") || png.isEmpty()) {
            saving_ = false;
            save_->setEnabled(true);
            co_return QString();
        }
        const QString base =
            QStringLiteral("汀语二维码_") +
            SafeFileName::sanitize(auth_.xid().value_or(QString()), QStringLiteral("me")) +
            QLatin1Char('_') +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        path = PictureAlbum::savePng(png, QStringLiteral("Tovi"), base);
        Notice::show(this, QStringLiteral("已保存到相册"));
        Q_EMIT saved(path);
    } catch (const std::exception &e) {
        Notice::show(this, QStringLiteral("保存失败：") + ApiException::textOf(e));
    }
    saving_ = false;
    save_->setEnabled(true);
    co_return path;
}
