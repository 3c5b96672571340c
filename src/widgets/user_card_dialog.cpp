#include "widgets/user_card_dialog.h"

#include "services/image_cache.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "widgets/avatar.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The round picture of the card: the image, else the initial on green.
class RoundAvatar : public QWidget {
public:
    explicit RoundAvatar(QWidget *parent) : QWidget(parent) {
        setFixedSize(2 * UserCardDialog::kAvatarRadius, 2 * UserCardDialog::kAvatarRadius);
    }
    void set(const QString &name, const QImage &img) {
        name_ = name;
        img_ = img;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        if (!img_.isNull()) {
            p.setClipPath(circle);
            const QSizeF fit = QSizeF(size()).scaled(QSizeF(img_.size()), Qt::KeepAspectRatio);
            p.drawImage(QRectF(rect()), img_,
                        QRectF((img_.width() - fit.width()) / 2, (img_.height() - fit.height()) / 2,
                               fit.width(), fit.height()));
            return;
        }
        p.fillPath(circle, AppTheme::light.accent);
        QString letter = Avatar::initialOf(name_);
        QFont f = font();
        f.setPixelSize(height() / 2);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, letter.isEmpty() ? QStringLiteral("?") : letter);
    }

private:
    QString name_;
    QImage img_;
};

}  // namespace

UserCardDialog::UserCardDialog(QString userId, QWidget *parent)
    : Sheet(parent), userId_(std::move(userId)) {
    setObjectName(QStringLiteral("userCardDialog"));
    setWindowTitle(QStringLiteral("个人名片"));
    setFixedWidth(kWidth);
    auto *col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    auto *loadingPage = new QWidget(stack_);
    auto *ll = new QVBoxLayout(loadingPage);
    auto *ring = new ProgressRing(loadingPage, AppTheme::light.accent);
    ring->setFixedSize(28, 28);
    ll->addWidget(ring, 0, Qt::AlignCenter);
    auto *card = new QWidget(stack_);
    auto *cl = new QVBoxLayout(card);
    cl->setAlignment(Qt::AlignHCenter);
    avatar_ = new RoundAvatar(card);
    cl->addWidget(avatar_, 0, Qt::AlignHCenter);
    name_ = new QLabel(card);
    name_->setObjectName(QStringLiteral("userCardName"));
    QFont nf = name_->font();
    nf.setBold(true);
    nf.setPixelSize(AppTheme::light.titleMedium.pixelSize);
    name_->setFont(nf);
    name_->setAlignment(Qt::AlignCenter);
    xid_ = new QLabel(card);
    xid_->setObjectName(QStringLiteral("userCardXid"));
    xid_->setAlignment(Qt::AlignCenter);
    signature_ = new QLabel(card);
    signature_->setObjectName(QStringLiteral("userCardSignature"));
    signature_->setAlignment(Qt::AlignCenter);
    signature_->setWordWrap(true);
    QPalette sp = signature_->palette();
    sp.setColor(QPalette::WindowText, AppTheme::light.textSecondary);
    signature_->setPalette(sp);
    QFont sf = signature_->font();
    sf.setPixelSize(AppTheme::light.bodySmall.pixelSize);
    signature_->setFont(sf);
    cl->addWidget(name_);
    cl->addWidget(xid_);
    cl->addWidget(signature_);
    stack_->addWidget(loadingPage);
    stack_->addWidget(card);
    col->addWidget(stack_);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::light.divider.name(QColor::HexRgb)));
    col->addWidget(line);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("userCardClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    col->addWidget(close);
    // "关闭" below is the one way out besides Esc and the dimmed area.
    closeButton()->hide();

    QPointer<UserCardDialog> self(this);
    auto task = [](QPointer<UserCardDialog> dlg, QString uid) -> QCoro::Task<> {
        std::optional<UserRecord> user;
        bool failed = false;
        try {
            user = co_await UserService::profile(std::move(uid));
            if (!user) {
                co_return;  // not an object: the card keeps waiting
            }
        } catch (const std::exception &e) {
            qInfo().noquote() << "[card] load failed:" << e.what();
            failed = true;
        }
        if (dlg) {
            dlg->_apply(failed ? std::nullopt : user);
        }
    };
    startDetached(task(self, userId_), "[card] ");
}

UserCardDialog *UserCardDialog::openFor(QWidget *parent, const QString &userId) {
    auto *dlg = new UserCardDialog(userId, parent ? parent->window() : nullptr);
    dlg->setAttribute(Qt::WA_DeleteOnClose, true);
    dlg->open();
    return dlg;
}

QString UserCardDialog::shownName() const {
    return name_->text();
}
QString UserCardDialog::shownXid() const {
    return xid_->isHidden() ? QString() : xid_->text();
}
QString UserCardDialog::shownSignature() const {
    return signature_->isHidden() ? QString() : signature_->text();
}

void UserCardDialog::_apply(const std::optional<UserRecord> &user) {
    loading_ = false;
    user_ = user;
    const UserRecord u = user.value_or(UserRecord());
    const QString nick = u.nickname();
    const QString xid = u.xid();
    const QString sig = u.signature();
    name_->setText(nick);
    xid_->setText(QStringLiteral("ID: ") + xid);
    xid_->setVisible(!xid.isEmpty());
    signature_->setText(sig);
    signature_->setVisible(!sig.isEmpty());
    auto *round = static_cast<RoundAvatar *>(avatar_);
    round->set(nick, {});
    const QString url = UploadService::resolve(u.avatarUrl());
    if (!url.isEmpty()) {
        QPointer<UserCardDialog> self(this);
        const int side = int(2 * kAvatarRadius * devicePixelRatioF());
        auto task = [](QPointer<UserCardDialog> dlg, QString src, QString n,
                       int s) -> QCoro::Task<> {
            QImage img = co_await ImageCache::instance().load(src, s);
            if (dlg && !img.isNull()) {
                static_cast<RoundAvatar *>(dlg->avatar_)->set(n, img);
            }
        };
        startDetached(task(self, url, nick, side), "[card] ");
    }
    stack_->setCurrentIndex(1);
    adjustSize();
    Q_EMIT loaded();
}
