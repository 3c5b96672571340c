#include "pages/desktop/desktop_conv_panel.h"

#include "state/conversation_state.h"
#include "state/friend_list_source.h"
#include "state/local_search.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"
#include "utils/async.h"
#include "widgets/conv_list_delegate.h"
#include "widgets/conv_list_model.h"
#include "widgets/lazy_clear_button.h"
#include "widgets/progress_ring.h"
#include "widgets/search_results_delegate.h"
#include "widgets/search_results_model.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace T = DesktopTheme;

namespace {

// A menu entry drawn in red (a plain QAction takes the menu's text colour).
class DangerItem : public QLabel {
public:
    DangerItem(const QString &text, QAction *action, QMenu *menu)
        : QLabel(text), action_(action), menu_(menu) {
        setObjectName(QStringLiteral("dangerItem"));
        setAccessibleName(text);
        setFocusPolicy(Qt::StrongFocus);
        setStyleSheet(QStringLiteral("QLabel { color: %1; padding: 6px 24px; }"
                                     "QLabel:hover, QLabel:focus { background: %2; }")
                          .arg(AppStyle::css(AppTheme::danger), AppStyle::css(T::rowHover)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            fire();
        }
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            fire();
            return;
        }
        QLabel::keyPressEvent(e);
    }

private:
    void fire() {
        QPointer<QMenu> menu = menu_;
        if (menu) {
            menu->close();
        }
        if (action_) {
            action_->trigger();
        }
    }
    QPointer<QAction> action_;
    QPointer<QMenu> menu_;
};

// The list never selects from the mouse or the keys (the open row is the
// delegate's highlight). Selecting is left to screen readers: a row's action
// selects it, and the panel opens what was selected.
class ConvListView : public QListView {
public:
    using QListView::QListView;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &,
                                                         const QEvent *) const override {
        return QItemSelectionModel::NoUpdate;
    }
};

}  // namespace

DesktopConvPanel::DesktopConvPanel(ConversationState &state, QWidget *parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("desktopConvPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopConvPanel { background: %1; }")
                      .arg(AppStyle::css(T::panelBackground)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QLabel(QStringLiteral("消息"));
    header->setObjectName(QStringLiteral("convPanelHeader"));
    header->setFixedHeight(T::panelHeaderHeight);
    header->setContentsMargins(T::panelPadding, 0, T::panelPadding, 0);
    AppStyle::setTextStyle(header, T::panelHeader);
    layout->addWidget(header);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("convSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索"));
    search_->setAccessibleName(QStringLiteral("搜索"));
    LazyClearButton::install(search_);
    search_->setFixedHeight(T::searchHeight);
    search_->addAction(
        DesktopIcons::icon(DesktopIcons::Kind::search, T::searchIcon, AppTheme::light.textFaint),
        QLineEdit::LeadingPosition);
    // The shared field style is sized for full-height forms; this field is
    // smaller, and its focus border must fit inside it.
    search_->setStyleSheet(
        QStringLiteral("QLineEdit#convSearch { min-height: %1px; max-height: %1px;"
                       " padding: 0 4px; border-radius: %2px; background: %3; }"
                       "QLineEdit#convSearch:focus { background: %4; }")
            .arg(T::searchHeight - 2 * AppTheme::light.fieldBorderWidth)
            .arg(T::searchRadius)
            .arg(AppStyle::css(T::searchFill), AppStyle::css(AppTheme::light.surface)));
    search_->installEventFilter(this);
    auto *searchRow = new QWidget;
    auto *searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(T::panelPadding, 0, T::panelPadding, T::panelPadding / 2);
    searchLayout->addWidget(search_);
    layout->addWidget(searchRow);

    model_ = new ConvListModel(state_, this);
    view_ = new ConvListView;
    view_->setObjectName(QStringLiteral("convList"));
    view_->setAccessibleName(QStringLiteral("会话列表"));
    view_->setModel(model_);
    delegate_ = new ConvListDelegate(view_);
    view_->setItemDelegate(delegate_);
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setMouseTracking(true);
    view_->viewport()->setAttribute(Qt::WA_Hover);
    view_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    connect(view_, &QListView::clicked, this, [this](const QModelIndex &i) { _openRow(i.row()); });
    connect(view_, &QListView::activated, this,
            [this](const QModelIndex &i) { _openRow(i.row()); });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                if (selected.indexes().isEmpty()) {
                    return;
                }
                const QModelIndex row = selected.indexes().constFirst();
                view_->selectionModel()->clearSelection();
                view_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
                _openRow(row.row());
            });

    defaultSource_ = new FriendListSource(this);
    finder_ = new LocalSearch(&state_, defaultSource_, this);
    results_ = new SearchResultsModel(finder_, this);
    resultsView_ = new QListView;
    resultsView_->setObjectName(QStringLiteral("searchResults"));
    resultsView_->setAccessibleName(QStringLiteral("搜索结果"));
    resultsView_->setModel(results_);
    resultsView_->setItemDelegate(new SearchResultsDelegate(resultsView_));
    resultsView_->setFrameShape(QFrame::NoFrame);
    resultsView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resultsView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    resultsView_->setSelectionMode(QAbstractItemView::NoSelection);
    resultsView_->setMouseTracking(true);
    resultsView_->viewport()->setAttribute(Qt::WA_Hover);
    resultsView_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    resultsView_->installEventFilter(this);
    connect(resultsView_, &QListView::clicked, this,
            [this](const QModelIndex &i) { _openResult(i.row()); });
    connect(resultsView_, &QListView::activated, this,
            [this](const QModelIndex &i) { _openResult(i.row()); });

    spinnerPage_ = new QWidget;
    auto *spinLayout = new QVBoxLayout(spinnerPage_);
    auto *ring = new ProgressRing(spinnerPage_, AppTheme::light.accent);
    ring->setObjectName(QStringLiteral("convSpinner"));
    spinLayout->addWidget(ring, 0, Qt::AlignCenter);

    emptyPage_ = new QWidget;
    emptyPage_->setObjectName(QStringLiteral("convEmpty"));
    auto *emptyLayout = new QVBoxLayout(emptyPage_);
    emptyLayout->setSpacing(T::emptyListSpacing);
    emptyLayout->addStretch(2);
    emptyIcon_ = new QLabel;
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyLine_ = new QLabel;
    emptyLine_->setObjectName(QStringLiteral("convEmptyLine"));
    emptyLine_->setAlignment(Qt::AlignCenter);
    emptyLine_->setWordWrap(true);
    AppStyle::setTextStyle(emptyLine_, T::emptyListText);
    emptyLayout->addWidget(emptyIcon_);
    emptyLayout->addWidget(emptyLine_);
    emptyLayout->addStretch(3);

    body_ = new QStackedWidget;
    body_->addWidget(view_);
    body_->addWidget(spinnerPage_);
    body_->addWidget(emptyPage_);
    body_->addWidget(resultsView_);
    layout->addWidget(body_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        finder_->setQuery(text);
        _updateSpinner();
    });
    connect(&state_, &ConversationState::changed, this, &DesktopConvPanel::_updateSpinner);
    connect(model_, &QAbstractItemModel::modelReset, this, &DesktopConvPanel::_updateSpinner);
    _updateSpinner();
}

void DesktopConvPanel::setSelectedKey(const QString &key) {
    delegate_->setSelectedKey(key);
}

QString DesktopConvPanel::selectedKey() const {
    return delegate_->selectedKey();
}

bool DesktopConvPanel::showsSpinner() const {
    return body_->currentWidget() == spinnerPage_;
}

bool DesktopConvPanel::showsResults() const {
    return body_->currentWidget() == resultsView_;
}

void DesktopConvPanel::setContactSource(ContactSearchSource *source) {
    finder_->setSource(source ? source : defaultSource_);
}

void DesktopConvPanel::focusSearch() {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

void DesktopConvPanel::_updateSpinner() {
    const bool searching = !search_->text().trimmed().isEmpty();
    if (searching && results_->rowCount() > 0) {
        body_->setCurrentWidget(resultsView_);
        return;
    }
    if (!searching && model_->rowCount() > 0) {
        body_->setCurrentWidget(view_);
        return;
    }
    if (state_.loading()) {
        body_->setCurrentWidget(spinnerPage_);
        return;
    }
    const DesktopIcons::Kind icon =
        searching ? DesktopIcons::Kind::search : DesktopIcons::Kind::chats;
    emptyIcon_->setPixmap(
        DesktopIcons::pixmap(icon, T::emptyListIcon, T::emptyChatIconColor, devicePixelRatioF()));
    emptyLine_->setText(searching ? QStringLiteral("无搜索结果") : QStringLiteral("暂无会话"));
    emptyPage_->setAccessibleName(emptyLine_->text());
    body_->setCurrentWidget(emptyPage_);
}

bool DesktopConvPanel::showsEmptyState() const {
    return body_->currentWidget() == emptyPage_;
}

QString DesktopConvPanel::emptyText() const {
    return showsEmptyState() ? emptyLine_->text() : QString();
}

void DesktopConvPanel::_openRow(int row) {
    if (const ConversationItem *c = model_->itemAt(row)) {
        // A copy: the row may change while the shell handles it.
        const ConversationItem item = *c;
        Q_EMIT openRequested(item);
    }
}

void DesktopConvPanel::_openResult(int row) {
    const ConversationItem *c = results_->itemAt(row);
    if (!c) {
        return;
    }
    const ConversationItem item = *c;
    if (results_->kindAt(row) == SearchResultsModel::Kind::Messages) {
        const QString id = results_->messageIdAt(row);
        const int count = results_->index(row).data(SearchResultsModel::CountRole).toInt();
        Q_EMIT openAtMessage(item, id, finder_->query().trimmed(), count);
        return;
    }
    Q_EMIT openRequested(item);
}

QMenu *DesktopConvPanel::buildMenu(const QString &key, QWidget *parent) {
    const ConversationItem *c = state_.find(key);
    if (!c) {
        return nullptr;
    }
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("convMenu"));
    QPointer<ConversationState> state(&state_);
    const bool pinned = c->pinned;
    const bool muted = c->muted;

    QAction *pin = menu->addAction(pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
    pin->setObjectName(QStringLiteral("pin"));
    connect(pin, &QAction::triggered, this, [state, key] {
        if (state) {
            startDetached(state->togglePin(key), "[conv] ");
        }
    });
    QAction *mute =
        menu->addAction(muted ? QStringLiteral("取消免打扰") : QStringLiteral("消息免打扰"));
    mute->setObjectName(QStringLiteral("mute"));
    connect(mute, &QAction::triggered, this, [state, key, muted] {
        if (state) {
            startDetached(state->toggleMute(key, !muted), "[conv] ");
        }
    });
    if (c->unread > 0 || c->mentioned) {
        QAction *read = menu->addAction(QStringLiteral("标记已读"));
        read->setObjectName(QStringLiteral("read"));
        connect(read, &QAction::triggered, this, [state, key] {
            if (state) {
                state->markRead(key);
            }
        });
    }
    menu->addSeparator();
    auto *del = new QWidgetAction(menu);
    del->setObjectName(QStringLiteral("delete"));
    del->setText(QStringLiteral("删除会话"));
    del->setDefaultWidget(new DangerItem(QStringLiteral("删除会话"), del, menu));
    connect(del, &QAction::triggered, this, [state, key] {
        if (state) {
            startDetached(state->deleteConversation(key), "[conv] ");
        }
    });
    menu->addAction(del);
    return menu;
}

void DesktopConvPanel::_showMenu(int row, const QPoint &globalPos) {
    const ConversationItem *c = model_->itemAt(row);
    if (!c) {
        return;
    }
    QMenu *menu = buildMenu(c->id, this);
    if (!menu) {
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

bool DesktopConvPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && !search_->text().isEmpty()) {
            search_->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down && showsResults()) {
            const int first = results_->firstResultRow();
            if (first >= 0) {
                resultsView_->setFocus(Qt::TabFocusReason);
                resultsView_->setCurrentIndex(results_->index(first));
            }
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && showsResults()) {
            _openResult(results_->firstResultRow());
            return true;
        }
        if (key->key() == Qt::Key_Down && model_->rowCount() > 0 && !showsResults()) {
            // Into the results, on the first one.
            view_->setFocus(Qt::TabFocusReason);
            view_->setCurrentIndex(model_->index(0));
            return true;
        }
    }
    if (watched == resultsView_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            search_->setFocus(Qt::ShortcutFocusReason);
            search_->clear();
            return true;
        }
        if (key->key() == Qt::Key_Up &&
            resultsView_->currentIndex().row() <= results_->firstResultRow()) {
            search_->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu &&
        (watched == view_->viewport() || watched == view_)) {
        auto *e = static_cast<QContextMenuEvent *>(event);
        int row = -1;
        QPoint at = e->globalPos();
        if (e->reason() == QContextMenuEvent::Keyboard) {
            row = view_->currentIndex().row();
            const QRect r = view_->visualRect(view_->currentIndex());
            at = view_->viewport()->mapToGlobal(r.center());
        } else {
            row = view_->indexAt(view_->viewport()->mapFromGlobal(e->globalPos())).row();
        }
        _showMenu(row, at);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
