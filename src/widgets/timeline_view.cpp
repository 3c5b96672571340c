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

void TimelineView::setItems(const QList<BubbleInput> &newestFirst) {
    QScrollBar *bar = verticalScrollBar();
    const bool stick = order_.empty() || distanceFromBottom() <= 1;
    QString anchorId;
    int anchorDelta = 0;
    if (!stick && !rows_.empty()) {
        for (int r = _rowAt(bar->value()); r < int(rows_.size()); ++r) {
            if (rows_[r].type == Row::Msg) {
                anchorId = order_[rows_[r].msg]->message().id;
                anchorDelta = tops_[r] - bar->value();
                break;
            }
        }
    }

    QHash<QString, std::shared_ptr<MessageLayout>> next;
    next.reserve(newestFirst.size());
    order_.clear();
    order_.reserve(newestFirst.size());
    for (const BubbleInput &in : newestFirst) {
        const QString &id = in.message.id;
        std::shared_ptr<MessageLayout> l = layouts_.value(id);
        if (!l) {
            l = std::make_shared<MessageLayout>(in);
        } else if (!(l->input() == in)) {
            l->setInput(in);
        }
        if (next.contains(id)) {
            continue;  // one row per id
        }
        next.insert(id, l);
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
    inputs_ = newestFirst;
    _rebuildRows();
    _updateRange();
    if (stick) {
        bar->setValue(bar->maximum());
    } else if (!anchorId.isEmpty() && layouts_.contains(anchorId)) {
        const int row = rowOf_.value(layouts_.value(anchorId).get(), -1);
        if (row >= 0) {
            bar->setValue(tops_[row] - anchorDelta);
        }
    }
    viewport()->update();
    _syncJumpButton();
    if (reader) {
        if (auto *iface =
                dynamic_cast<TimelineAccessible *>(QAccessible::queryAccessibleInterface(this))) {
            iface->rowsChanged(added, removed);
        }
    }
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

void TimelineView::_rebuildRows() {
    const int width = viewport()->width();
    layoutWidth_ = width;
    rows_.clear();
    rowOf_.clear();
    const int n = int(order_.size());
    rows_.reserve(n + 2);
    if (hasMore_) {
        rows_.push_back({Row::TopSlot, -1});
    }
    for (int i = n - 1; i >= 0; --i) {
        if (_startsDay(i)) {
            rows_.push_back({Row::DaySeparator, i});
        }
        rows_.push_back({Row::Msg, i});
        if (i == divider_ && i > 0) {
            rows_.push_back({Row::Divider, -1});
        }
    }
    tops_.assign(rows_.size() + 1, 0);
    int y = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
        tops_[r] = y;
        switch (rows_[r].type) {
            case Row::TopSlot:
                y += kTopSlotHeight;
                break;
            case Row::Divider:
                y += kDividerHeight;
                break;
            case Row::DaySeparator:
                y += kDaySeparatorHeight;
                break;
            case Row::Msg: {
                MessageLayout *l = order_[rows_[r].msg];
                rowOf_.insert(l, int(r));
                y += l->layout(width, selecting_);
                break;
            }
        }
    }
    tops_[rows_.size()] = y;
}

void TimelineView::_updateRange() {
    QScrollBar *bar = verticalScrollBar();
    const int vh = viewport()->height();
    bar->setPageStep(vh);
    bar->setRange(0, std::max(0, _contentHeight() - vh));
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
    const auto it = std::upper_bound(tops_.begin() + 1, tops_.end(), contentY);
    return std::clamp(int(it - tops_.begin()) - 1, 0, int(rows_.size()) - 1);
}

int TimelineView::_rowOfMessage(int msgIndex) const {
    if (msgIndex < 0 || msgIndex >= int(order_.size())) {
        return -1;
    }
    return rowOf_.value(order_[msgIndex], -1);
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
    if (rows_[r].type != Row::Msg) {
        return nullptr;
    }
    if (local) {
        *local = QPoint(vp.x(), cy - tops_[r]);
    }
    return order_[rows_[r].msg];
}

int TimelineView::messageIndexAt(const QPoint &vp) const {
    MessageLayout *l = _layoutAt(vp, nullptr);
    if (!l) {
        return -1;
    }
    const auto it = std::find(order_.begin(), order_.end(), l);
    return it == order_.end() ? -1 : int(it - order_.begin());
}

MessageLayout *TimelineView::layoutOf(const QString &id) const {
    return layouts_.value(id).get();
}

QRect TimelineView::rectOf(const QString &id) const {
    MessageLayout *l = layoutOf(id);
    const int r = l ? rowOf_.value(l, -1) : -1;
    if (r < 0) {
        return {};
    }
    return QRect(0, tops_[r] + _offsetY(), viewport()->width(), tops_[r + 1] - tops_[r]);
}

QRect TimelineView::rectOfIndex(int index) const {
    if (index < 0 || index >= int(order_.size())) {
        return {};
    }
    return rectOf(order_[index]->message().id);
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
    MessageLayout *l = layoutOf(id);
    const int r = l ? rowOf_.value(l, -1) : -1;
    if (r < 0) {
        return;
    }
    const int centre = (tops_[r] + tops_[r + 1]) / 2;
    _animateTo(centre - viewport()->height() / 2, ms);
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
        const int r = rowOf_.value(l, -1);
        if (r < 0 || tops_[r + 1] < firstY - band || tops_[r] > lastY + band) {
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
    if (msg < 0 || msg + 1 >= int(order_.size())) {
        return false;
    }
    const qint64 t = order_[msg]->message().createdAt;
    const qint64 older = order_[msg + 1]->message().createdAt;
    // Messages without a time yet stay with the day around them.
    return t > 0 && older > 0 && !sameDisplayDay(t, older);
}

QStringList TimelineView::daySeparators() const {
    QStringList out;
    for (const Row &row : rows_) {
        if (row.type == Row::DaySeparator) {
            out << formatDayLabel(order_[row.msg]->message().createdAt);
        }
    }
    return out;
}

void TimelineView::_paintDaySeparator(QPainter &p, const QRect &r, int msg) const {
    // The label is worked out at paint time: "今天" turns into "昨天" overnight.
    p.setFont(smallFont());
    p.setPen(AppTheme::light.textSecondary);
    p.drawText(r, Qt::AlignCenter, formatDayLabel(order_[msg]->message().createdAt));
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
    for (int r = _rowAt(std::max(0, y0)); r < int(rows_.size()) && tops_[r] < y1; ++r) {
        const QRect rect(0, tops_[r] + off, width, tops_[r + 1] - tops_[r]);
        switch (rows_[r].type) {
            case Row::TopSlot:
                _paintTopSlot(p, rect);
                break;
            case Row::Divider:
                _paintDivider(p, rect);
                break;
            case Row::DaySeparator:
                _paintDaySeparator(p, rect, rows_[r].msg);
                break;
            case Row::Msg: {
                MessageLayout *l = order_[rows_[r].msg];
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
