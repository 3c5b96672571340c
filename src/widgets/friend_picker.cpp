#include "widgets/friend_picker.h"

#include "theme/app_style.h"
#include "theme/contacts_theme.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"
#include "widgets/chosen_friends_strip.h"
#include "widgets/friend_picker_delegate.h"
#include "widgets/friend_picker_model.h"
#include "widgets/letter_index_bar.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace C = ContactsTheme;
namespace T = DesktopTheme;

FriendPicker::FriendPicker(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("friendPicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("pickerSearch"));
    search_->setPlaceholderText(options_.hintText);
    search_->setAccessibleName(options_.hintText);
    search_->setClearButtonEnabled(true);
    search_->addAction(
        DesktopIcons::icon(DesktopIcons::Kind::search, T::searchIcon, AppTheme::light.textFaint),
        QLineEdit::LeadingPosition);
    const int fontPx = options_.compact ? 13 : 15;
    search_->setStyleSheet(
        QStringLiteral("QLineEdit#pickerSearch { font-size: %1px; background: %2; }")
            .arg(fontPx)
            .arg(AppStyle::css(options_.compact ? C::pickerSearchFillCompact
                                                : AppTheme::light.surface)));
    search_->installEventFilter(this);
    layout->addWidget(search_);

    model_ = new FriendPickerModel(this);
    model_->setShowIndex(options_.showIndex);

    strip_ = new ChosenFriendsStrip(*model_);
    strip_->setVisible(false);
    connect(strip_, &ChosenFriendsStrip::removeRequested, this, &FriendPicker::toggle);
    layout->addWidget(strip_);

    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("pickerCount"));
    AppStyle::setTextStyle(count_, AppTheme::light.labelSmall);
    count_->setVisible(false);
    layout->addWidget(count_);

    list_ = new QListView;
    list_->setObjectName(QStringLiteral("pickerList"));
    list_->setAccessibleName(QStringLiteral("好友列表"));
    list_->setModel(model_);
    delegate_ = new FriendPickerDelegate(list_, options_.compact);
    list_->setItemDelegate(delegate_);
    model_->setRowHeights(FriendPickerDelegate::headerHeight(), delegate_->friendRowHeight());
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->installEventFilter(this);
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex &i) { _toggleRow(i.row()); });

    empty_ = new QLabel;
    empty_->setObjectName(QStringLiteral("pickerEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(empty_, T::emptyListText);

    body_ = new QStackedWidget;
    body_->addWidget(list_);
    body_->addWidget(empty_);
    layout->addWidget(body_, 1);

    index_ = new LetterIndexBar(body_);
    connect(index_, &LetterIndexBar::letterClicked, this, [this](QChar c) { jumpTo(c); });

    connect(search_, &QLineEdit::textChanged, this, [this](const QString &t) {
        model_->setSearch(t);
        _sync();
    });
    _sync();
}

void FriendPicker::setFriends(QList<UserRecord> friends, bool alreadySorted) {
    model_->setFriends(std::move(friends), alreadySorted);
    _sync();
}

void FriendPicker::setSelectedIds(const QStringList &ids) {
    selected_ = ids;
    model_->setSelected(selected_);
    _sync();
}

void FriendPicker::toggle(const QString &id) {
    if (selected_.contains(id)) {
        selected_.removeAll(id);
    } else {
        selected_.append(id);
    }
    model_->setSelected(selected_);
    _sync();
    Q_EMIT toggled(id);
    Q_EMIT selectionChanged();
}

void FriendPicker::_toggleRow(int row) {
    if (model_->friendAt(row)) {
        toggle(model_->idAt(row));
    }
}

bool FriendPicker::indexShown() const {
    return !index_->isHidden();
}

QString FriendPicker::emptyText() const {
    return model_->rowCount() > 0 ? QString() : empty_->text();
}

int FriendPicker::jumpTarget(QChar letter) const {
    const int row = model_->headerRow(letter);
    if (row < 0) {
        return -1;
    }
    const int max = list_->verticalScrollBar()->maximum();
    return qBound(0, model_->offsetOf(row), max);
}

bool FriendPicker::jumpTo(QChar letter) {
    const int target = jumpTarget(letter);
    if (target < 0) {
        return false;
    }
    if (jump_) {
        jump_->stop();
    }
    auto *anim = new QPropertyAnimation(list_->verticalScrollBar(), "value", this);
    anim->setDuration(C::indexJumpMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setEndValue(target);
    jump_ = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

void FriendPicker::_sync() {
    const bool any = model_->rowCount() > 0;
    empty_->setText(any ? QString()
                        : (search_->text().trimmed().isEmpty() ? QStringLiteral("暂无好友")
                                                               : QStringLiteral("没有匹配的好友")));
    body_->setCurrentWidget(any ? static_cast<QWidget *>(list_) : empty_);
    strip_->setIds(selected_);
    strip_->setVisible(options_.showSelectedBar && !selected_.isEmpty());
    count_->setText(QStringLiteral("已选 ") + QString::number(selected_.size()) +
                    QStringLiteral(" 人"));
    count_->setVisible(options_.compact && !selected_.isEmpty());
    const bool showIndex = options_.showIndex && search_->text().trimmed().isEmpty() && any;
    if (showIndex) {
        const QList<QChar> letters = model_->letters();
        index_->setAvailable(QSet<QChar>(letters.cbegin(), letters.cend()));
    }
    index_->setVisible(showIndex);
    _placeIndex();
}

void FriendPicker::_placeIndex() {
    index_->setGeometry(body_->width() - C::indexBarWidth, 0, C::indexBarWidth, body_->height());
    index_->raise();
}

void FriendPicker::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _placeIndex();
}

void FriendPicker::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _placeIndex();
    if (options_.autofocus && !focusedOnce_) {
        focusedOnce_ = true;
        QTimer::singleShot(0, search_, [s = search_] { s->setFocus(Qt::OtherFocusReason); });
    }
}

bool FriendPicker::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == search_ && key->key() == Qt::Key_Down && model_->rowCount() > 0) {
        list_->setFocus(Qt::TabFocusReason);
        int row = 0;
        while (row < model_->rowCount() && model_->isHeader(row)) {
            ++row;
        }
        list_->setCurrentIndex(model_->index(row));
        return true;
    }
    if (watched == list_) {
        const QModelIndex cur = list_->currentIndex();
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
             key->key() == Qt::Key_Enter) &&
            cur.isValid()) {
            _toggleRow(cur.row());
            return true;
        }
        // Typing in the list searches.
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            search_->setFocus(Qt::OtherFocusReason);
            search_->setText(search_->text() + text);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
