#include "pages/favorites_page.h"

#include "pages/favorites_page_model.h"
#include "router.h"
#include "services/favorite_service.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using DesktopIcons::Kind;

namespace {
constexpr int kRowHeight = 64;
constexpr int kIconSide = 24;
constexpr int kPadding = 16;
}  // namespace

// Paints a favourite row, shifted left while it is being swiped, over the
// red delete area it reveals.
class FavoritesDelegate : public QStyledItemDelegate {
public:
    explicit FavoritesDelegate(FavoritesPage *page) : QStyledItemDelegate(page), page_(page) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {0, kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        using M = FavoritesPageModel;
        const AppTheme::Tokens &t = AppTheme::light;
        QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const int offset = index.row() == page_->swipeRow_ ? page_->swipeOffset_ : 0;
        if (offset > 0) {
            const QRect reveal(r.right() - offset + 1, r.top(), offset, r.height());
            p->fillRect(reveal, AppTheme::danger);
            const QPixmap trash = DesktopIcons::pixmap(Kind::trash, 20, Qt::white);
            p->drawPixmap(reveal.center() - QPoint(10, 10), trash);
            r.translate(-offset, 0);
        }
        p->fillRect(r,
                    (option.state & QStyle::State_MouseOver) ? DesktopTheme::rowHover : t.surface);
        const QString kind = index.data(M::KindRole).toString();
        const Kind icon = kind == QLatin1String("image")   ? Kind::image
                          : kind == QLatin1String("voice") ? Kind::mic
                          : kind == QLatin1String("video") ? Kind::video
                          : kind == QLatin1String("file")  ? Kind::document
                                                           : Kind::snippet;
        p->drawPixmap(QPoint(r.left() + kPadding, r.center().y() - kIconSide / 2),
                      DesktopIcons::pixmap(icon, kIconSide, t.textSecondary));
        const int x = r.left() + kPadding * 2 + kIconSide;
        const int w = r.right() - kPadding - x;
        const QString sub = index.data(M::SubtitleRole).toString();
        const QFont titleFont = AppStyle::font(t.bodyLarge);
        p->setFont(titleFont);
        p->setPen(t.textPrimary);
        const QRect titleRect =
            sub.isEmpty() ? QRect(x, r.top(), w, r.height()) : QRect(x, r.top() + 10, w, 24);
        p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(titleFont).elidedText(
                        index.data(M::TitleRole).toString().replace('\n', ' '), Qt::ElideRight, w));
        if (!sub.isEmpty()) {
            const QFont subFont = AppStyle::font(t.bodySmall);
            p->setFont(subFont);
            p->setPen(t.textSecondary);
            p->drawText(QRect(x, r.top() + 34, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(subFont).elidedText(sub, Qt::ElideRight, w));
        }
        // Thin divider under the text column.
        p->fillRect(QRectF(x, option.rect.bottom() + 1 - t.dividerThickness,
                           option.rect.right() - x, t.dividerThickness),
                    t.divider);
        p->restore();
    }

private:
    FavoritesPage *page_;
};

FavoritesPage::FavoritesPage(Router *router, QWidget *parent) : QWidget(parent), router_(router) {
    setObjectName(QStringLiteral("favoritesPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#favoritesPage { background: %1; }")
                      .arg(AppStyle::css(AppTheme::light.pageBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("favoritesBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(DesktopTheme::panelHeaderHeight);
    bar->setStyleSheet(
        QStringLiteral("#favoritesBar { background: %1; border-bottom: 1px solid %2; }")
            .arg(AppStyle::css(AppTheme::light.appBarBackground),
                 AppStyle::css(AppTheme::light.appBarHairlineColor)));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("返回"));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setAutoRaise(true);
    back->setIcon(DesktopIcons::icon(Kind::back, 20, AppTheme::light.textPrimary));
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (router_) {
            router_->pop();
        }
    });
    auto *title = new QLabel(QStringLiteral("我的收藏"));
    title->setObjectName(QStringLiteral("favoritesTitle"));
    title->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(title, AppTheme::light.appBarTitle);
    barRow->addWidget(back);
    barRow->addWidget(title, 1);
    barRow->addSpacing(back->sizeHint().width());
    layout->addWidget(bar);

    model_ = new FavoritesPageModel(this);
    view_ = new QListView;
    view_->setObjectName(QStringLiteral("favoritesList"));
    view_->setAccessibleName(QStringLiteral("我的收藏"));
    view_->setModel(model_);
    view_->setItemDelegate(new FavoritesDelegate(this));
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setMouseTracking(true);
    view_->viewport()->setAttribute(Qt::WA_Hover);
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);

    spinner_ = new QWidget;
    auto *spinLayout = new QVBoxLayout(spinner_);
    spinLayout->addWidget(new ProgressRing(spinner_, AppTheme::light.accent), 0, Qt::AlignCenter);

    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("favoritesEmpty"));
    auto *emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch(1);
    auto *mark = new QLabel;
    mark->setPixmap(DesktopIcons::pixmap(Kind::bookmark, 56, AppTheme::light.textFaint));
    emptyLayout->addWidget(mark, 0, Qt::AlignHCenter);
    auto *none = new QLabel(QStringLiteral("暂无收藏"));
    AppStyle::setTextStyle(none, AppTheme::light.bodyLarge);
    emptyLayout->addWidget(none, 0, Qt::AlignHCenter);
    auto *hint = new QLabel(QStringLiteral("在聊天中长按消息可以收藏到这里"));
    AppStyle::setTextStyle(hint, AppTheme::light.bodySmall);
    emptyLayout->addWidget(hint, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);

    body_ = new QStackedWidget;
    body_->addWidget(spinner_);
    body_->addWidget(empty_);
    body_->addWidget(view_);
    layout->addWidget(body_, 1);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &FavoritesPage::_showState);

    _showState();
    startDetached(_load(), "[favorites] ");
}

bool FavoritesPage::showsSpinner() const {
    return body_->currentWidget() == spinner_;
}

bool FavoritesPage::showsEmpty() const {
    return body_->currentWidget() == empty_;
}

void FavoritesPage::_showState() {
    if (loading_) {
        body_->setCurrentWidget(spinner_);
    } else {
        body_->setCurrentWidget(model_->rowCount() == 0 ? empty_ : static_cast<QWidget *>(view_));
    }
}

QCoro::Task<> FavoritesPage::_load() {
    QPointer<FavoritesPage> self(this);
    QList<QJsonObject> list;
    try {
        list = co_await FavoriteService::list();
    } catch (const std::exception &e) {
        qInfo().noquote() << "[favorites] load failed:" << e.what();
    }
    if (!self) {
        co_return;
    }
    loading_ = false;
    model_->setFavorites(std::move(list));
    _showState();
}

QCoro::Task<> FavoritesPage::askDelete(int row) {
    QPointer<FavoritesPage> self(this);
    const QString id = model_->idAt(row);
    if (id.isEmpty()) {
        co_return;
    }
    QString title = QStringLiteral("删除收藏");
    QString text = QStringLiteral("删除后无法恢复,确认删除这条收藏吗？");
    QString confirm = QStringLiteral("删除");
    QWidget *parent = this;
    const bool yes =
        co_await confirmDestructive(parent, std::move(title), std::move(text), std::move(confirm));
    if (!yes || !self) {
        co_return;
    }
    try {
        QString favoriteId = id;
        co_await FavoriteService::del(std::move(favoriteId));
    } catch (const std::exception &e) {
        // The row stays; the page says nothing.
        qInfo().noquote() << "[favorites] delete failed:" << e.what();
        co_return;
    }
    if (self) {
        model_->removeId(id);
    }
}

bool FavoritesPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) &&
            view_->currentIndex().isValid()) {
            startDetached(askDelete(view_->currentIndex().row()), "[favorites] ");
            return true;
        }
    }
    if (watched != view_->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton) {
                swipeRow_ = view_->indexAt(e->position().toPoint()).row();
                swipeStartX_ = int(e->position().x());
                swipeOffset_ = 0;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (swipeRow_ >= 0 && (e->buttons() & Qt::LeftButton)) {
                swipeOffset_ = qBound(0, swipeStartX_ - int(e->position().x()), kSwipeMax);
                view_->viewport()->update();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            const int row = swipeRow_;
            const bool far = swipeOffset_ >= kSwipeThreshold;
            // The swipe only asks; the row snaps back either way.
            swipeRow_ = -1;
            swipeOffset_ = 0;
            view_->viewport()->update();
            if (far && row >= 0) {
                startDetached(askDelete(row), "[favorites] ");
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
