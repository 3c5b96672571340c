#include "widgets/timeline_view.h"

#include "services/image_cache.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "utils/link_text.h"
#include "utils/time_display.h"
#include "widgets/bubble_style.h"
#include "widgets/timeline_accessible.h"
#include "widgets/voice_player.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

using namespace BubbleStyle;

namespace {

constexpr int kSpinIntervalMs = 60;

QFont smallFont() {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(kSmallFontPx);
    return f;
}

// The round button that brings the newest messages back, with its badge.
class JumpButton : public QAbstractButton {
public:
    explicit JumpButton(QWidget *parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("回到最新消息"));
        setToolTip(QStringLiteral("回到最新消息"));
        resize(kJumpButton + 14, kJumpButton + 8);
    }
    void setCount(int n) {
        count_ = n;
        setAccessibleDescription(n > 0 ? badge() : QString());
        update();
    }
    QString badge() const {
        return count_ >= 100 ? QStringLiteral("99+") : QString::number(count_);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(2, 8, kJumpButton - 4, kJumpButton - 4);
        p.setPen(QPen(AppTheme::light.divider, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
        QPen pen(AppTheme::light.textSecondary, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QPointF c = circle.center();
        p.drawLine(QPointF(c.x(), c.y() - 7), QPointF(c.x(), c.y() + 6));
        p.drawPolyline(QPolygonF{QPointF(c.x() - 5, c.y() + 1), QPointF(c.x(), c.y() + 6),
                                 QPointF(c.x() + 5, c.y() + 1)});
        if (count_ > 0) {
            const QString text = badge();
            QFont f = smallFont();
            f.setPixelSize(11);
            p.setFont(f);
            const int w = std::max(kBadgeHeight, QFontMetrics(f).horizontalAdvance(text) + 8);
            const QRectF b(width() - w, 0, w, kBadgeHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(kDanger);
            p.drawRoundedRect(b, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
            p.setPen(kBadgeText);
            p.drawText(b, Qt::AlignCenter, text);
        }
    }

private:
    int count_ = 0;
};

}  // namespace

TimelineView::TimelineView(QWidget *parent) : QAbstractScrollArea(parent) {
    // First: setting the name below already asks for this widget's accessible.
    TimelineAccessible::install(this);
    setObjectName(QStringLiteral("timeline"));
    setAccessibleName(QStringLiteral("聊天记录"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The scroll bar's clear track shows the timeline's colour, not the window's.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kTimelineBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    anim_ = new QPropertyAnimation(verticalScrollBar(), "value", this);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    auto *jump = new JumpButton(this);
    jump->setObjectName(QStringLiteral("scrollToBottomButton"));
    jump->hide();
    jump_ = jump;
    connect(jump_, &QAbstractButton::clicked, this, &TimelineView::jumpClicked);
    spinTimer_.setInterval(kSpinIntervalMs);
    connect(&spinTimer_, &QTimer::timeout, this, [this] {
        spinAngle_ = (spinAngle_ + 30) % 360;
        viewport()->update();
    });
}

TimelineView::~TimelineView() = default;

TimelineView::Anchor TimelineView::_anchor() const {
    const QScrollBar *bar = verticalScrollBar();
    Anchor a;
    a.stick = order_.empty() || (followNewest_ && distanceFromBottom() <= 1);
    if (!a.stick && !rows_.empty()) {
        for (int r = _rowAt(bar->value()); r < int(rows_.size()); ++r) {
            if (rows_[size_t(r)].type == Row::Msg) {
                a.id = rows_[size_t(r)].layout->message().id;
                a.delta = _top(r) - bar->value();
                break;
            }
        }
    }
    return a;
}

void TimelineView::_restore(const Anchor &a) {
    QScrollBar *bar = verticalScrollBar();
    if (a.stick) {
        bar->setValue(bar->maximum());
    } else if (!a.id.isEmpty()) {
        const int row = _rowIndex(layoutOf(a.id));
        if (row >= 0) {
            bar->setValue(_top(row) - a.delta);
        }
    }
}

void TimelineView::_announce(const QStringList &added, const QStringList &removed) {
    if (auto *iface =
            dynamic_cast<TimelineAccessible *>(QAccessible::queryAccessibleInterface(this))) {
        iface->rowsChanged(added, removed);
    }
}

QList<BubbleInput> TimelineView::_shownInputs() const {
    QList<BubbleInput> out;
    out.reserve(qsizetype(order_.size()));
    for (const MessageLayout *l : order_) {
        out.append(l->input());
    }
    return out;
}

void TimelineView::setPhone(bool on) {
    phone_ = on;
    for (auto it = layouts_.begin(); it != layouts_.end(); ++it) {
        it.value()->setPhone(on);
    }
    _rebuildRows();
    _updateRange();
    viewport()->update();
}

std::shared_ptr<MessageLayout> TimelineView::_make(const BubbleInput &in) const {
    auto l = std::make_shared<MessageLayout>(in);
    l->setPhone(phone_);
    return l;
}

void TimelineView::setItems(const QList<BubbleInput> &newestFirst) {
    const Anchor anchor = _anchor();
    QHash<QString, std::shared_ptr<MessageLayout>> next;
    next.reserve(newestFirst.size());
    order_.clear();
    orderBase_ = 0;
    place_.clear();
    for (const BubbleInput &in : newestFirst) {
        const QString &id = in.message.id;
        std::shared_ptr<MessageLayout> l = layouts_.value(id);
        if (!l) {
            l = _make(in);
        } else if (!(l->input() == in)) {
            l->setInput(in);
        }
        if (next.contains(id)) {
            continue;  // one row per id
        }
        next.insert(id, l);
        place_[l.get()].order = qint64(order_.size());
        order_.push_back(l.get());
    }
    QStringList added;
    QStringList removed;
    const bool reader = QAccessible::isActive();
    if (reader) {
        for (auto it = next.cbegin(); it != next.cend(); ++it) {
            if (!layouts_.contains(it.key())) {
                added << it.key();
            }
        }
    }
    for (auto it = layouts_.cbegin(); it != layouts_.cend(); ++it) {
        if (!next.contains(it.key())) {
            removed << it.key();
            heavy_.remove(it.value().get());
            if (VoicePlayer *v = voices_.take(it.key())) {
                v->deleteLater();
            }
            if (selId_ == it.key()) {
                _clearTextSelection();
            }
        }
    }
    layouts_ = std::move(next);
    _rebuildRows();
    _updateRange();
    _restore(anchor);
    viewport()->update();
    _syncJumpButton();
    if (reader) {
        _announce(added, removed);
    }
}

void TimelineView::addNewer(const QList<BubbleInput> &newestFirst) {
    for (const BubbleInput &in : newestFirst) {
        if (layouts_.contains(in.message.id)) {
            setItems(newestFirst + _shownInputs());  // not new after all: the long way
            return;
        }
    }
    if (newestFirst.isEmpty()) {
        return;
    }
    const Anchor anchor = _anchor();
    if (layoutWidth_ != viewport()->width()) {
        _rebuildRows();
    }
    QStringList added;
    // Oldest of them first: each goes below the one before it.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        auto l = _make(*it);
        MessageLayout *raw = l.get();
        layouts_.insert(it->message.id, l);
        added << it->message.id;
        const bool first = order_.empty() && phone_;
        if (first || (!order_.empty() && _startsDay(raw, order_.front()))) {
            _pushBottom({Row::DaySeparator, raw});
        }
        ++orderBase_;
        place_[raw].order = -orderBase_;
        order_.push_front(raw);
        _pushBottom({Row::Msg, raw});
    }
    if (divider_ > 0) {
        divider_ += int(newestFirst.size());  // the same message, further from the newest
    } else if (divider_ == 0) {
        divider_ = kUnknownDivider;
    }
    _updateRange();
    _restore(anchor);
    viewport()->update();
    _syncJumpButton();
    if (QAccessible::isActive()) {
        _announce(added, {});
    }
}

void TimelineView::addOlder(const QList<BubbleInput> &newestFirst) {
    for (const BubbleInput &in : newestFirst) {
        if (layouts_.contains(in.message.id)) {
            setItems(_shownInputs() + newestFirst);
            return;
        }
    }
    if (phone_ && !newestFirst.isEmpty()) {
        // The divider above the oldest message may have to go: the long way.
        setItems(_shownInputs() + newestFirst);
        return;
    }
    if (newestFirst.isEmpty()) {
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    const bool stick = order_.empty() || (followNewest_ && distanceFromBottom() <= 1);
    const int before = _contentHeight();
    const int value = bar->value();
    if (layoutWidth_ != viewport()->width()) {
        _rebuildRows();
    }
    const bool slot = !rows_.empty() && rows_.front().type == Row::TopSlot;
    if (slot) {
        _popTop();
    }
    QStringList added;
    MessageLayout *below = order_.empty() ? nullptr : order_.back();
    for (const BubbleInput &in : newestFirst) {
        auto l = _make(in);
        MessageLayout *raw = l.get();
        layouts_.insert(in.message.id, l);
        added << in.message.id;
        if (below && _startsDay(below, raw)) {
            _pushTop({Row::DaySeparator, below});
        }
        _pushTop({Row::Msg, raw});
        place_[raw].order = qint64(order_.size()) - orderBase_;
        order_.push_back(raw);
        below = raw;
    }
    if (slot) {
        _pushTop({Row::TopSlot, nullptr});
    }
    const int count = int(order_.size());
    if (divider_ > 0 && divider_ < count && divider_ >= count - int(newestFirst.size())) {
        _rebuildRows();  // the divider's message came with this page
    }
    _updateRange();
    // The page grew the content above what is shown: move by as much.
    bar->setValue(stick ? bar->maximum() : value + (_contentHeight() - before));
    viewport()->update();
    _syncJumpButton();
    if (QAccessible::isActive()) {
        _announce(added, {});
    }
}

void TimelineView::updateItems(const QList<BubbleInput> &changed) {
    bool relayout = false;
    for (const BubbleInput &in : changed) {
        MessageLayout *l = layoutOf(in.message.id);
        if (!l || l->input() == in) {
            continue;
        }
        const int h = l->height();
        const qint64 t = l->message().createdAt;
        l->setInput(in);
        if (l->layout(layoutWidth_, selecting_) != h || l->message().createdAt != t) {
            relayout = true;
        }
    }
    if (relayout) {
        const Anchor anchor = _anchor();
        _rebuildRows();
        _updateRange();
        _restore(anchor);
    }
    viewport()->update();
}

void TimelineView::setDividerIndex(int index) {
    if (divider_ == index) {
        return;
    }
    divider_ = index;
    _rebuildRows();
    _updateRange();
    viewport()->update();
}

void TimelineView::setTopSlot(bool hasMore, bool loading) {
    if (hasMore_ == hasMore && loading_ == loading) {
        return;
    }
    const bool rowsChange = hasMore_ != hasMore;
    hasMore_ = hasMore;
    loading_ = loading;
    if (rowsChange) {
        // The slot sits above everything: keep the bottom where it is.
        const int fromBottom = distanceFromBottom();
        _rebuildRows();
        _updateRange();
        verticalScrollBar()->setValue(verticalScrollBar()->maximum() - fromBottom);
    }
    viewport()->update();
}

void TimelineView::setSelecting(bool on) {
    if (selecting_ != on) {
        selecting_ = on;
        _clearTextSelection();
        _rebuildRows();
        _updateRange();
        viewport()->update();
    }
}

void TimelineView::setSelectedIds(const QSet<QString> &ids) {
    selected_ = ids;
    viewport()->update();
}

void TimelineView::setUnseenCount(int n) {
    unseen_ = n;
    static_cast<JumpButton *>(jump_)->setCount(n);
}

int TimelineView::distanceFromBottom() const {
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

int TimelineView::distanceFromTop() const {
    return verticalScrollBar()->value();
}

bool TimelineView::jumpButtonVisible() const {
    return !jump_->isHidden();
}

QString TimelineView::badgeText() const {
    return unseen_ > 0 ? static_cast<JumpButton *>(jump_)->badge() : QString();
}

QAbstractButton *TimelineView::jumpButton() const {
    return jump_;
}

int TimelineView::_rowHeight(const Row &row) {
    switch (row.type) {
        case Row::TopSlot:
            return kTopSlotHeight;
        case Row::Divider:
            return kDividerHeight;
        case Row::DaySeparator:
            return kDaySeparatorHeight;
        case Row::Msg:
            return row.layout->layout(layoutWidth_, selecting_);
    }
    return 0;
}

void TimelineView::_pushBottom(const Row &row) {
    const int h = _rowHeight(row);
    rows_.push_back(row);
    tops_.push_back(tops_.back() + h);
    if (row.type == Row::Msg) {
        place_[row.layout].row = qint64(rows_.size()) - 1 - rowBase_;
    }
}

void TimelineView::_pushTop(const Row &row) {
    const int h = _rowHeight(row);
    rows_.push_front(row);
    ++rowBase_;
    topShift_ += h;
    tops_.push_front(-topShift_);
    if (row.type == Row::Msg) {
        place_[row.layout].row = -rowBase_;
    }
}

void TimelineView::_popTop() {
    const int h = _top(1) - _top(0);
    rows_.pop_front();
    tops_.pop_front();
    --rowBase_;
    topShift_ -= h;
}

void TimelineView::_popBottom() {
    rows_.pop_back();
    tops_.pop_back();
}

void TimelineView::_forget(MessageLayout *l) {
    const QString id = l->message().id;
    place_.remove(l);
    heavy_.remove(l);
    if (VoicePlayer *v = voices_.take(id)) {
        v->deleteLater();
    }
    if (selId_ == id) {
        _clearTextSelection();
    }
    layouts_.remove(id);  // last: it owns the layout
}

void TimelineView::dropNewest(int n) {
    n = std::min(n, int(order_.size()));
    if (n <= 0) {
        return;
    }
    const Anchor anchor = _anchor();
    QStringList removed;
    for (int i = 0; i < n; ++i) {
        MessageLayout *l = order_.front();
        while (!rows_.empty() && rows_.back().layout == l) {
            _popBottom();  // its row and the day label above it
        }
        order_.pop_front();
        --orderBase_;
        removed << l->message().id;
        _forget(l);
    }
    if (divider_ > n) {
        divider_ -= n;
    } else if (divider_ >= 0) {
        divider_ = kUnknownDivider;
        _rebuildRows();
    }
    _updateRange();
    if (!anchor.stick) {
        _restore(anchor);
    }
    viewport()->update();
    _syncJumpButton();
    if (QAccessible::isActive()) {
        _announce({}, removed);
    }
}

void TimelineView::dropOldest(int n) {
    n = std::min(n, int(order_.size()));
    if (n <= 0) {
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    const int before = _contentHeight();
    const int value = bar->value();
    const bool slot = !rows_.empty() && rows_.front().type == Row::TopSlot;
    if (slot) {
        _popTop();
    }
    QStringList removed;
    for (int i = 0; i < n; ++i) {
        MessageLayout *l = order_.back();
        while (!rows_.empty() && rows_.front().layout == l) {
            _popTop();  // the oldest message's row and the phone's divider above it
        }
        const int index = int(order_.size()) - 1;
        if (!rows_.empty() && rows_.front().type == Row::Divider) {
            _popTop();
            divider_ = kUnknownDivider;
        } else if (divider_ == index) {
            divider_ = kUnknownDivider;
        }
        order_.pop_back();
        removed << l->message().id;
        _forget(l);
        // The new oldest has no day label above it (on the phone: a time divider, below).
        if (!phone_ && !rows_.empty() && rows_.front().type == Row::DaySeparator) {
            _popTop();
        }
    }
    if (phone_ && !order_.empty() && (rows_.empty() || rows_.front().type != Row::DaySeparator)) {
        _pushTop({Row::DaySeparator, order_.back()});
    }
    if (slot) {
        _pushTop({Row::TopSlot, nullptr});
    }
    _updateRange();
    bar->setValue(value - (before - _contentHeight()));
    viewport()->update();
    _syncJumpButton();
    if (QAccessible::isActive()) {
        _announce({}, removed);
    }
}

int TimelineView::_rowIndex(const MessageLayout *l) const {
    const auto it = l ? place_.constFind(l) : place_.cend();
    return it == place_.cend() ? -1 : int(it->row + rowBase_);
}

int TimelineView::_orderIndex(const MessageLayout *l) const {
    const auto it = l ? place_.constFind(l) : place_.cend();
    return it == place_.cend() ? -1 : int(it->order + orderBase_);
}

void TimelineView::_rebuildRows() {
    layoutWidth_ = viewport()->width();
    rows_.clear();
    tops_.assign(1, 0);
    rowBase_ = 0;
    topShift_ = 0;
    const int n = int(order_.size());
    if (hasMore_) {
        _pushBottom({Row::TopSlot, nullptr});
    }
    for (int i = n - 1; i >= 0; --i) {
        if (_startsDay(i)) {
            _pushBottom({Row::DaySeparator, order_[size_t(i)]});
        }
        _pushBottom({Row::Msg, order_[size_t(i)]});
        if (i == divider_ && i > 0) {
            _pushBottom({Row::Divider, nullptr});
        }
    }
}

void TimelineView::_updateRange() {
    QScrollBar *bar = verticalScrollBar();
    const int vh = viewport()->height();
    bar->setPageStep(vh);
    bar->setRange(0, std::max(0, _contentHeight() - vh));
    if (viewport()->width() != layoutWidth_) {
        // The scroll bar came or went and changed the width: measure again.
        _rebuildRows();
        bar->setRange(0, std::max(0, _contentHeight() - viewport()->height()));
    }
}

int TimelineView::_offsetY() const {
    const int vh = viewport()->height();
    const int h = _contentHeight();
    return h < vh ? vh - h : -verticalScrollBar()->value();
}

int TimelineView::_rowAt(int contentY) const {
    if (rows_.empty()) {
        return 0;
    }
    // The first row whose bottom lies below contentY.
    const auto it = std::upper_bound(tops_.begin() + 1, tops_.end(), contentY - topShift_);
    return std::clamp(int(it - tops_.begin()) - 1, 0, int(rows_.size()) - 1);
}

int TimelineView::_rowOfMessage(int msgIndex) const {
    if (msgIndex < 0 || msgIndex >= int(order_.size())) {
        return -1;
    }
    return _rowIndex(order_[size_t(msgIndex)]);
}

MessageLayout *TimelineView::_layoutAt(const QPoint &vp, QPoint *local) const {
    if (rows_.empty()) {
        return nullptr;
    }
    const int cy = vp.y() - _offsetY();
    if (cy < 0 || cy >= _contentHeight()) {
        return nullptr;
    }
    const int r = _rowAt(cy);
    const Row &row = rows_[size_t(r)];
    if (row.type != Row::Msg) {
        return nullptr;
    }
    if (local) {
        *local = QPoint(vp.x(), cy - _top(r));
    }
    return row.layout;
}

int TimelineView::messageIndexAt(const QPoint &vp) const {
    return _orderIndex(_layoutAt(vp, nullptr));
}

MessageLayout *TimelineView::layoutOf(const QString &id) const {
    return layouts_.value(id).get();
}

QRect TimelineView::rectOf(const QString &id) const {
    const int r = _rowIndex(layoutOf(id));
    if (r < 0) {
        return {};
    }
    return QRect(0, _top(r) + _offsetY(), viewport()->width(), _top(r + 1) - _top(r));
}

QRect TimelineView::rectOfIndex(int index) const {
    if (index < 0 || index >= int(order_.size())) {
        return {};
    }
    return rectOf(order_[size_t(index)]->message().id);
}

bool TimelineView::isOnScreen(const QString &id) const {
    const QRect r = rectOf(id);
    return !r.isNull() && r.intersects(viewport()->rect());
}

void TimelineView::_animateTo(int value, int ms) {
    QScrollBar *bar = verticalScrollBar();
    value = std::clamp(value, bar->minimum(), bar->maximum());
    anim_->stop();
    if (ms <= 0 || !isVisible()) {
        bar->setValue(value);
        return;
    }
    anim_->setDuration(ms);
    anim_->setStartValue(bar->value());
    anim_->setEndValue(value);
    anim_->start();
}

bool TimelineView::animating() const {
    return anim_->state() == QAbstractAnimation::Running;
}

void TimelineView::scrollToBottom(int ms) {
    _animateTo(verticalScrollBar()->maximum(), ms);
}

void TimelineView::scrollToMessage(const QString &id, int ms) {
    const int r = _rowIndex(layoutOf(id));
    if (r < 0) {
        return;
    }
    const int centre = (_top(r) + _top(r + 1)) / 2;
    _animateTo(centre - viewport()->height() / 2, ms);
}

void TimelineView::scrollMessageToTop(const QString &id) {
    const int r = _rowIndex(layoutOf(id));
    if (r >= 0) {
        _animateTo(_top(r), 0);
    }
}

void TimelineView::scrollToFraction(int index, int count, int ms) {
    if (count <= 0) {
        return;
    }
    // Index 0 is the newest, at the bottom: the offset from the top follows
    // the share of messages newer than the target.
    const int max = verticalScrollBar()->maximum();
    _animateTo(max - int(qint64(max) * index / count), ms);
}

void TimelineView::relayoutAll() {
    MessageLayout::bumpGeneration();
    const int fromBottom = distanceFromBottom();
    _rebuildRows();
    _updateRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum() - fromBottom);
    viewport()->update();
}

void TimelineView::resizeEvent(QResizeEvent *event) {
    const int fromBottom = distanceFromBottom();
    QAbstractScrollArea::resizeEvent(event);
    if (viewport()->width() != layoutWidth_) {
        _rebuildRows();
    }
    _updateRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum() - fromBottom);
    _placeJumpButton();
    _syncJumpButton();
}

void TimelineView::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        relayoutAll();
    }
    QAbstractScrollArea::changeEvent(event);
}

void TimelineView::scrollContentsBy(int, int) {
    viewport()->update();
    _syncJumpButton();
    Q_EMIT scrolled();
}

void TimelineView::_placeJumpButton() {
    // Beside the column of my own avatars, never over one of them.
    const QRect vp = viewport()->geometry();
    const int right = vp.right() - kRowPadH - kAvatar - kAvatarGap;
    jump_->move(right - jump_->width(), vp.bottom() - kJumpMargin - jump_->height());
    jump_->raise();
}

void TimelineView::_syncJumpButton() {
    const bool show = distanceFromBottom() > kAtBottomPx;
    if (show != jumpButtonVisible()) {
        jump_->setVisible(show);
        if (show) {
            _placeJumpButton();
        }
    }
}

const QImage *TimelineView::_picture(const QString &url) {
    const auto it = pictures_.constFind(url);
    if (it != pictures_.cend()) {
        return &it.value();
    }
    if (!picturesRequested_.contains(url)) {
        picturesRequested_.insert(url);
        const int side = int(std::ceil(kAvatar * devicePixelRatioF()));
        QPointer<TimelineView> self(this);
        auto task = [](QPointer<TimelineView> view, QString u, int s) -> QCoro::Task<> {
            QImage img = co_await ImageCache::instance().load(u, s);
            if (view && !img.isNull()) {
                view->pictures_.insert(u, img);
                view->viewport()->update();
            }
        };
        startDetached(task(self, url, side), "[timeline] ");
    }
    return nullptr;
}

void TimelineView::_requestImage(MessageLayout *l) {
    if (l->imageTooLarge()) {
        l->setImage(QImage());  // refused: the broken-picture mark
        return;
    }
    if (l->imageNeedsConsent() && !picturesAllowed_.contains(l->imageUrl())) {
        l->setImageHeld();  // fetching it would tell that address the chat is being read
        return;
    }
    l->setImageLoading();
    const QSize box = l->imageBox();
    const int side = int(std::ceil(std::max(box.width(), box.height()) * devicePixelRatioF()));
    QPointer<TimelineView> self(this);
    auto task = [](QPointer<TimelineView> view, QString id, QString url, int s) -> QCoro::Task<> {
        QImage img = co_await ImageCache::instance().load(url, s);
        if (!view) {
            co_return;
        }
        MessageLayout *target = view->layoutOf(id);
        if (target && target->imageUrl() == url) {
            target->setImage(img);
            view->heavy_.insert(target);
            view->viewport()->update();
        }
    };
    startDetached(task(self, l->message().id, l->imageUrl(), side), "[timeline] ");
}

void TimelineView::_releaseFarMedia(int firstY, int lastY) {
    const int band = 2 * viewport()->height();
    for (auto it = heavy_.begin(); it != heavy_.end();) {
        const MessageLayout *l = *it;
        const int r = _rowIndex(l);
        if (r < 0 || _top(r + 1) < firstY - band || _top(r) > lastY + band) {
            auto *ml = const_cast<MessageLayout *>(l);
            ml->releaseMedia();
            ml->releaseTextLayout();
            it = heavy_.erase(it);
        } else {
            ++it;
        }
    }
}

void TimelineView::_paintDivider(QPainter &p, const QRect &r) const {
    const QString text = QStringLiteral("以下为新消息");
    const QFont f = smallFont();
    const int tw = QFontMetrics(f).horizontalAdvance(text);
    const int cy = r.center().y();
    const int gap = 10;
    p.setPen(QPen(AppTheme::light.textFaint, 1));
    p.drawLine(r.left() + kRowPadH * 3, cy, r.center().x() - tw / 2 - gap, cy);
    p.drawLine(r.center().x() + tw / 2 + gap, cy, r.right() - kRowPadH * 3, cy);
    p.setFont(f);
    p.setPen(AppTheme::light.textSecondary);
    p.drawText(r, Qt::AlignCenter, text);
}

bool TimelineView::_startsDay(int msg) const {
    if (phone_ && msg >= 0 && msg + 1 == int(order_.size())) {
        return true;
    }
    if (msg < 0 || msg + 1 >= int(order_.size())) {
        return false;
    }
    return _startsDay(order_[size_t(msg)], order_[size_t(msg) + 1]);
}

bool TimelineView::_startsDay(const MessageLayout *newer, const MessageLayout *older) const {
    const qint64 t = newer->message().createdAt;
    const qint64 o = older->message().createdAt;
    // Messages without a time yet stay with the day around them.
    if (phone_) {
        return t > 0 && o > 0 && t - o > kTimeDividerGapMs;
    }
    return t > 0 && o > 0 && !sameDisplayDay(t, o);
}

QString TimelineView::_separatorText(const MessageLayout *first) const {
    const qint64 t = first->message().createdAt;
    return phone_ ? formatChatDivider(t) : formatDayLabel(t);
}

QStringList TimelineView::daySeparators() const {
    QStringList out;
    for (const Row &row : rows_) {
        if (row.type == Row::DaySeparator) {
            out << _separatorText(row.layout);
        }
    }
    return out;
}

void TimelineView::_paintDaySeparator(QPainter &p, const QRect &r,
                                      const MessageLayout *first) const {
    // The label is worked out at paint time: "今天" turns into "昨天" overnight.
    const QString text = _separatorText(first);
    p.setFont(smallFont());
    if (!phone_) {
        p.setPen(AppTheme::light.textSecondary);
        p.drawText(r, Qt::AlignCenter, text);
        return;
    }
    // White on a translucent dark pill.
    const QFontMetrics fm(smallFont());
    const int w = std::min(r.width() - 16, fm.horizontalAdvance(text) + 16);
    const int h = fm.height() + 6;
    const QRect pill(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(BubbleStyle::kTimePill);
    p.drawRoundedRect(pill, h / 2.0, h / 2.0);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, pill.width() - 8));
    p.restore();
}

void TimelineView::_paintTopSlot(QPainter &p, const QRect &r) const {
    if (!loading_) {
        return;
    }
    wantSpin_ = true;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppTheme::light.textSecondary, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF s(r.center().x() - kSpinner / 2.0, r.center().y() - kSpinner / 2.0, kSpinner,
                   kSpinner);
    p.drawArc(s, -spinAngle_ * 16, 270 * 16);
    p.restore();
}

void TimelineView::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), kTimelineBackground);
    wantSpin_ = false;
    if (rows_.empty()) {
        spinTimer_.stop();
        Q_EMIT painted();
        return;
    }
    const int off = _offsetY();
    const int y0 = -off;
    const int y1 = y0 + viewport()->height();
    const int width = viewport()->width();
    BubblePaintState state;
    state.selecting = selecting_;
    state.spinnerAngle = spinAngle_;
    state.picture = [this](const QString &url) { return _picture(url); };
    for (int r = _rowAt(std::max(0, y0)); r < int(rows_.size()) && _top(r) < y1; ++r) {
        const QRect rect(0, _top(r) + off, width, _top(r + 1) - _top(r));
        const Row &row = rows_[size_t(r)];
        switch (row.type) {
            case Row::TopSlot:
                _paintTopSlot(p, rect);
                break;
            case Row::Divider:
                _paintDivider(p, rect);
                break;
            case Row::DaySeparator:
                _paintDaySeparator(p, rect, row.layout);
                break;
            case Row::Msg: {
                MessageLayout *l = row.layout;
                const Message &m = l->message();
                if (l->kind() == MessageLayout::Kind::Image &&
                    l->imageState() == MessageLayout::MediaState::Idle) {
                    _requestImage(l);
                }
                if (l->kind() == MessageLayout::Kind::Image &&
                    l->imageState() == MessageLayout::MediaState::Loading) {
                    wantSpin_ = true;
                }
                if (m.status == Message::Sending && l->input().isMine) {
                    wantSpin_ = true;
                }
                state.selected = selected_.contains(m.id);
                if (selId_ == m.id && selAnchor_ >= 0 && selPos_ >= 0) {
                    state.selStart = std::min(selAnchor_, selPos_);
                    state.selEnd = std::max(selAnchor_, selPos_);
                } else {
                    state.selStart = state.selEnd = -1;
                }
                l->paint(p, rect.topLeft(), state);
                if (m.id == focusedId_ && hasFocus()) {
                    p.save();
                    p.setPen(QPen(AppTheme::light.accent, 1, Qt::DashLine));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(rect.adjusted(2, 1, -3, -2));
                    p.restore();
                }
                if (l->hasText() || l->imageState() == MessageLayout::MediaState::Ready) {
                    heavy_.insert(l);
                }
                break;
            }
        }
    }
    _releaseFarMedia(y0, y1);
    if (wantSpin_ && !spinTimer_.isActive()) {
        spinTimer_.start();
    } else if (!wantSpin_) {
        spinTimer_.stop();
    }
    Q_EMIT painted();
}
