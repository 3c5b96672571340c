#include "widgets/moment_feed_pane.h"

#include "state/moments_feed_state.h"
#include "theme/app_style.h"
#include "theme/moment_icons.h"
#include "theme/moments_theme.h"
#include "utils/async.h"
#include "utils/link_text.h"
#include "widgets/confirm_dialog.h"
#include "widgets/moment_comment_dialog.h"
#include "widgets/moment_feed_model.h"
#include "widgets/moment_feed_view.h"
#include "widgets/notice.h"
#include "widgets/picture_viewer.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace M = MomentsTheme;

namespace {

QWidget *centredRing(const char *name, int side) {
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(QStringLiteral("加载中"));
    auto *layout = new QHBoxLayout(w);
    auto *ring = new ProgressRing(w, AppTheme::light.accent);
    ring->setFixedSize(side, side);
    layout->addStretch(1);
    layout->addWidget(ring);
    layout->addStretch(1);
    return w;
}

}  // namespace

MomentFeedPane::MomentFeedPane(MomentsFeedState *state, QWidget *parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("momentFeedPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    newBar_ = new QPushButton(QStringLiteral("有新动态"));
    newBar_->setObjectName(QStringLiteral("momentsNewBar"));
    newBar_->setAccessibleName(QStringLiteral("有新动态，点击刷新"));
    newBar_->setToolTip(QStringLiteral("点击查看新动态"));
    newBar_->setCursor(Qt::PointingHandCursor);
    newBar_->setFixedHeight(M::newBarHeight);
    newBar_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: %1; color: %2;"
                       " font-size: %3px; font-weight: %4; }")
            .arg(AppStyle::css(M::newBarBackground), AppStyle::css(M::newBarText.color))
            .arg(M::newBarText.pixelSize)
            .arg(M::newBarText.weight));
    newBar_->hide();
    layout->addWidget(newBar_);

    pages_ = new QStackedWidget;
    loadingPage_ = centredRing("momentsLoading", M::ringSide * 2);
    emptyPage_ = new QWidget;
    emptyPage_->setObjectName(QStringLiteral("momentsEmpty"));
    {
        auto *el = new QVBoxLayout(emptyPage_);
        auto *icon = new QLabel;
        icon->setPixmap(MomentIcons::pixmap(MomentIcons::Kind::camera, 48, M::removeColor));
        emptyText_ = new QLabel(QStringLiteral("暂无动态"));
        emptyText_->setObjectName(QStringLiteral("momentsEmptyText"));
        AppStyle::setTextStyle(emptyText_, M::emptyText);
        auto *first = new QPushButton(QStringLiteral("发布一条动态"));
        first->setObjectName(QStringLiteral("momentsEmptyPublish"));
        first->setAccessibleName(QStringLiteral("发布一条动态"));
        first->setProperty("role", "text");
        first->setCursor(Qt::PointingHandCursor);
        connect(first, &QPushButton::clicked, this, &MomentFeedPane::publishRequested);
        el->addStretch(1);
        el->addWidget(icon, 0, Qt::AlignHCenter);
        el->addWidget(emptyText_, 0, Qt::AlignHCenter);
        el->addWidget(first, 0, Qt::AlignHCenter);
        el->addStretch(1);
        emptyPage_->setAccessibleName(QStringLiteral("暂无动态"));
    }
    errorPage_ = new QWidget;
    errorPage_->setObjectName(QStringLiteral("momentsError"));
    {
        auto *el = new QVBoxLayout(errorPage_);
        auto *title = new QLabel(QStringLiteral("加载失败"));
        title->setObjectName(QStringLiteral("momentsErrorText"));
        AppStyle::setTextStyle(title, M::errorTitle);
        errorReason_ = new QLabel;
        errorReason_->setObjectName(QStringLiteral("momentsErrorReason"));
        errorReason_->setWordWrap(true);
        errorReason_->setAlignment(Qt::AlignCenter);
        AppStyle::setTextStyle(errorReason_, M::emptyText);
        auto *retry = new QPushButton(QStringLiteral("重试"));
        retry->setObjectName(QStringLiteral("momentsRetry"));
        retry->setAccessibleName(QStringLiteral("重新加载朋友圈"));
        retry->setToolTip(QStringLiteral("重新加载"));
        retry->setProperty("role", "text");
        retry->setCursor(Qt::PointingHandCursor);
        connect(retry, &QPushButton::clicked, this, &MomentFeedPane::reload);
        el->addStretch(1);
        el->addWidget(title, 0, Qt::AlignHCenter);
        el->addWidget(errorReason_);
        el->addWidget(retry, 0, Qt::AlignHCenter);
        el->addStretch(1);
    }
    feedPage_ = new QWidget;
    auto *fl = new QVBoxLayout(feedPage_);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(0);
    model_ = new MomentFeedModel(state_, this);
    view_ = new MomentFeedView;
    view_->setFeedModel(model_);
    fl->addWidget(view_, 1);
    loadingMore_ = centredRing("momentsLoadingMore", M::ringSide);
    loadingMore_->setFixedHeight(M::loadMoreHeight);
    loadingMore_->hide();
    fl->addWidget(loadingMore_);
    endLine_ = new QLabel;
    endLine_->setObjectName(QStringLiteral("momentsEndLine"));
    endLine_->setAlignment(Qt::AlignCenter);
    endLine_->setFixedHeight(M::loadMoreHeight);
    AppStyle::setTextStyle(endLine_, {M::count.pixelSize, 400, AppTheme::light.textFaint});
    endLine_->hide();
    fl->addWidget(endLine_);
    pages_->addWidget(loadingPage_);
    pages_->addWidget(emptyPage_);
    pages_->addWidget(errorPage_);
    pages_->addWidget(feedPage_);
    layout->addWidget(pages_, 1);

    connect(newBar_, &QPushButton::clicked, this, [this] {
        view_->scrollToTop();
        reload();
    });
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MomentFeedPane::_syncEndLine);
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &MomentFeedPane::_syncEndLine);
    connect(state_, &MomentsFeedState::busyChanged, this, &MomentFeedPane::_sync);
    connect(state_, &MomentsFeedState::reset, this, &MomentFeedPane::_sync);
    connect(state_, &MomentsFeedState::itemRemoved, this, &MomentFeedPane::_sync);
    connect(state_, &MomentsFeedState::newPostsChanged, this, &MomentFeedPane::_sync);
    connect(state_, &MomentsFeedState::failed, this,
            [this](const QString &text) { Notice::show(this, text); });
    // With nothing to show, the error page says it; over a list, a notice does.
    connect(state_, &MomentsFeedState::loadFailed, this, [this](const QString &reason) {
        if (!state_->items().isEmpty()) {
            Notice::show(this, QStringLiteral("加载失败: ") + reason);
        }
    });

    connect(view_, &MomentFeedView::likeRequested, state_, &MomentsFeedState::toggleLike);
    connect(view_, &MomentFeedView::commentRequested, this, &MomentFeedPane::openComments);
    connect(view_, &MomentFeedView::deleteRequested, this, &MomentFeedPane::confirmDelete);
    connect(view_, &MomentFeedView::picturesRequested, this,
            [this](const QStringList &urls, int index) {
                PictureViewer::showGallery(this, urls, index);
            });
    connect(view_, &MomentFeedView::linkActivated, this,
            [](const QString &url) { LinkText::open(url); });
    connect(view_, &MomentFeedView::nearEnd, this,
            [this] { startDetached(state_->loadMore(), "[moments] "); });
    _sync();
}

void MomentFeedPane::setShowsEndLine(bool shows) {
    showsEndLine_ = shows;
    _sync();
}

void MomentFeedPane::setEmptyText(const QString &text) {
    emptyText_->setText(text);
    emptyPage_->setAccessibleName(text);
}

QString MomentFeedPane::shownPage() const {
    QWidget *w = pages_->currentWidget();
    return w == loadingPage_ ? QStringLiteral("loading")
           : w == emptyPage_ ? QStringLiteral("empty")
           : w == errorPage_ ? QStringLiteral("error")
                             : QStringLiteral("feed");
}

void MomentFeedPane::_sync() {
    const bool empty = state_->items().isEmpty();
    if (empty && !state_->loading() && !state_->loadError().isEmpty()) {
        errorReason_->setText(state_->loadError());
        errorPage_->setAccessibleName(QStringLiteral("加载失败: ") + state_->loadError());
        pages_->setCurrentWidget(errorPage_);
    } else if (empty && state_->loaded() && !state_->loading()) {
        pages_->setCurrentWidget(emptyPage_);
    } else if (empty) {
        pages_->setCurrentWidget(loadingPage_);
    } else {
        pages_->setCurrentWidget(feedPage_);
    }
    loadingMore_->setVisible(state_->loadingMore());
    endLine_->setVisible(showsEndLine_ && !state_->loadingMore());
    _syncEndLine();
    newBar_->setVisible(state_->hasNewPosts());
}

// The line keeps its height (so that the list does not jump) and says
// something only once the reader is near the end.
void MomentFeedPane::_syncEndLine() {
    const QScrollBar *bar = view_->verticalScrollBar();
    const bool nearEnd = bar->value() >= bar->maximum() - M::nearEndPx;
    endLine_->setText(!nearEnd            ? QString()
                      : state_->hasMore() ? QStringLiteral("加载中...")
                                          : QStringLiteral("— 没有更多 —"));
}

void MomentFeedPane::reload() {
    startDetached(state_->load(), "[moments] ");
}

void MomentFeedPane::openComments(const QString &momentId) {
    auto *dialog = new MomentCommentDialog(state_, momentId, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MomentFeedPane::confirmDelete(const QString &momentId) {
    auto run = [](QPointer<MomentFeedPane> self, QPointer<MomentsFeedState> state,
                  QString id) -> QCoro::Task<> {
        QString title = QStringLiteral("删除动态");
        QString text = QStringLiteral("删除这条朋友圈？");
        QString label = QStringLiteral("删除");
        const bool yes =
            co_await confirmDestructive(self, std::move(title), std::move(text), std::move(label));
        if (!yes || !state) {
            co_return;
        }
        const bool done = co_await state->deleteMoment(std::move(id));
        if (done && self) {
            Notice::show(self, QStringLiteral("已删除"));
        }
    };
    startDetached(run(QPointer<MomentFeedPane>(this), state_, momentId), "[moments] ");
}
