#include "pages/my_moments_page.h"

#include "pages/moment_cover_header.h"
#include "pages/moments_title_bar.h"
#include "router.h"
#include "services/api_exception.h"
#include "services/token_store.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "state/moments_feed_state.h"
#include "theme/app_style.h"
#include "theme/moments_theme.h"
#include "utils/async.h"
#include "widgets/moment_feed_pane.h"
#include "widgets/notice.h"

#include <QFileDialog>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

MyMomentsPage::MyMomentsPage(Router *router, QString userId, QWidget *parent)
    : QWidget(parent)
    , router_(router)
    , userId_(std::move(userId))
    , mine_(TokenStore::userId().value_or(QString()) == userId_)
    , state_(new MomentsFeedState(userId_, this)) {
    setObjectName(QStringLiteral("myMomentsPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#myMomentsPage { background: %1; }")
                      .arg(AppStyle::css(MomentsTheme::feedBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new MomentsTitleBar(QStringLiteral("朋友圈"), router, this);
    layout->addWidget(bar_);
    cover_ = new MomentCoverHeader(mine_);
    layout->addWidget(cover_);
    pane_ = new MomentFeedPane(state_);
    pane_->setEmptyText(QStringLiteral("暂无内容"));
    layout->addWidget(pane_, 1);

    connect(cover_, &MomentCoverHeader::remindersRequested, this, [this] {
        Notice::show(this, QStringLiteral("暂无新提醒"), Notice::timings().notOfferedMs);
    });
    connect(cover_, &MomentCoverHeader::composeRequested, this, &MyMomentsPage::compose);
    connect(pane_, &MomentFeedPane::publishRequested, this, &MyMomentsPage::compose);
    connect(cover_, &MomentCoverHeader::changeCoverRequested, this, &MyMomentsPage::_pickCover);
    state_->bindLive();
    startDetached(load(), "[moments] ");
}

QCoro::Task<> MyMomentsPage::load() {
    QPointer<MyMomentsPage> self(this);
    co_await state_->load();
    if (!self) {
        co_return;
    }
    QString uid = userId_;
    std::optional<UserRecord> profile;
    try {
        profile = co_await UserService::profile(std::move(uid));
    } catch (const std::exception &) {
        // The moments show without the profile.
    }
    if (self && profile) {
        self->cover_->setProfile(UploadService::resolve(profile->momentsCover()),
                                 profile->nickname(), UploadService::resolve(profile->avatarUrl()));
        self->bar_->setTitle(profile->nickname().isEmpty() ? QStringLiteral("朋友圈")
                                                           : profile->nickname());
    }
}

void MyMomentsPage::_pickCover() {
    if (!mine_) {
        return;
    }
    if (pickCoverForTests) {
        if (const QString path = pickCoverForTests(); !path.isEmpty()) {
            startDetached(changeCover(path), "[moments] ");
        }
        return;
    }
    auto *dialog = new QFileDialog(this, QStringLiteral("更换相册封面"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &path) { startDetached(changeCover(path), "[moments] "); });
    dialog->open();
}

QCoro::Task<> MyMomentsPage::changeCover(QString path) {
    QPointer<MyMomentsPage> self(this);
    cover_->setUploading(true);
    try {
        QString kind = QStringLiteral("image");
        QString file = path;
        QString url = co_await UploadService::upload(std::move(kind), std::move(file));
        if (!url.isEmpty()) {
            QString stored = url;
            co_await UserService::setMomentsCover(std::move(stored));
            if (self) {
                self->cover_->setProfile(
                    UploadService::resolve(url), TokenStore::nickname().value_or(QString()),
                    UploadService::resolve(TokenStore::avatarUrl().value_or(QString())));
            }
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("封面上传失败：") + ApiException::textOf(e),
                         Notice::timings().phoneMs);
        }
    }
    if (self) {
        self->cover_->setUploading(false);
    }
}

void MyMomentsPage::compose() {
    if (!router_) {
        return;
    }
    auto run = [](QPointer<MyMomentsPage> self, QPointer<Router> router) -> QCoro::Task<> {
        QString location = QStringLiteral("/moments/publish");
        co_await router->push(std::move(location));
        if (self) {
            co_await self->load();
        }
    };
    startDetached(run(QPointer<MyMomentsPage>(this), QPointer<Router>(router_)), "[moments] ");
}
