#include "pages/desktop/quick_switcher.h"

#include "state/local_search.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"
#include "widgets/search_results_delegate.h"
#include "widgets/search_results_model.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace T = DesktopTheme;

QuickSwitcher::QuickSwitcher(ConversationState *conversations, ContactSearchSource *contacts,
                             QWidget *parent)
    : Sheet(parent) {
    setObjectName(QStringLiteral("quickSwitcher"));
    setWindowTitle(QStringLiteral("切换聊天"));
    setAccessibleName(QStringLiteral("切换聊天"));
    search_ = new LocalSearch(conversations, contacts, this);
    search_->setIncludeMessages(false);
    search_->setRecentLimit(kRecent);
    model_ = new SearchResultsModel(search_, this);

    auto *col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(T::panelPadding / 2);
    field_ = new QLineEdit(body());
    field_->setObjectName(QStringLiteral("quickSwitcherField"));
    field_->setPlaceholderText(QStringLiteral("搜索联系人或群聊"));
    field_->setAccessibleName(QStringLiteral("搜索联系人或群聊"));
    field_->setClearButtonEnabled(true);
    field_->addAction(
        DesktopIcons::icon(DesktopIcons::Kind::search, T::searchIcon, AppTheme::light.textFaint),
        QLineEdit::LeadingPosition);
    field_->installEventFilter(this);
    col->addWidget(field_);

    list_ = new QListView(body());
    list_->setObjectName(QStringLiteral("quickSwitcherList"));
    list_->setAccessibleName(QStringLiteral("切换聊天结果"));
    list_->setModel(model_);
    list_->setItemDelegate(new SearchResultsDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->setFocusPolicy(Qt::NoFocus);  // the keys stay in the field
    list_->setFixedSize(T::switcherWidth, T::switcherRows * T::resultRowHeight);
    col->addWidget(list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &i) { _open(i.row()); });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &t) {
        search_->setQuery(t);
        _selectFirst();
    });
    search_->setQuery(QString());
    _selectFirst();
    field_->setFocus();
}

void QuickSwitcher::_selectFirst() {
    const int first = model_->firstResultRow();
    list_->setCurrentIndex(first >= 0 ? model_->index(first) : QModelIndex());
    list_->viewport()->update();
}

void QuickSwitcher::_move(int step) {
    const int n = model_->rowCount();
    int row = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
    for (int tries = 0; tries < n; ++tries) {
        row += step;
        if (row < 0 || row >= n) {
            return;
        }
        if (model_->kindAt(row) != SearchResultsModel::Kind::Header) {
            list_->setCurrentIndex(model_->index(row));
            list_->scrollTo(model_->index(row));
            list_->viewport()->update();
            return;
        }
    }
}

void QuickSwitcher::_open(int row) {
    const ConversationItem *item = model_->itemAt(row);
    if (!item) {
        return;
    }
    const ConversationItem chosen = *item;
    accept();
    Q_EMIT openRequested(chosen);
}

bool QuickSwitcher::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
            case Qt::Key_Down:
                _move(1);
                return true;
            case Qt::Key_Up:
                _move(-1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                _open(list_->currentIndex().row());
                return true;
            default:
                break;
        }
    }
    return Sheet::eventFilter(watched, event);
}
