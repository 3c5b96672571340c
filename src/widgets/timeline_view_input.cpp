// Pointer, keyboard and activation handling of TimelineView.

#include "widgets/timeline_view.h"
#include "widgets/voice_player.h"

#include "services/api_exception.h"
#include "services/download_service.h"
#include "utils/link_text.h"
#include "utils/time_display.h"
#include "widgets/notice.h"
#include "widgets/timeline_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

namespace {
constexpr int kDragStartPx = 4;

Qt::CursorShape cursorFor(BubbleHit h) {
    switch (h) {
        case BubbleHit::Text:
            return Qt::IBeamCursor;
        case BubbleHit::None:
        case BubbleHit::Row:
            return Qt::ArrowCursor;
        default:
            return Qt::PointingHandCursor;
    }
}
}  // namespace

void TimelineView::_clearTextSelection() {
    selId_.clear();
    selAnchor_ = selPos_ = -1;
    dragging_ = false;
    viewport()->update();
}

QString TimelineView::selectedText() const {
    MessageLayout *l = layoutOf(selId_);
    if (!l || selAnchor_ < 0 || selPos_ < 0 || selAnchor_ == selPos_) {
        return {};
    }
    return l->textSlice(selAnchor_, selPos_);
}

void TimelineView::copySelection() const {
    const QString text = selectedText();
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

QString TimelineView::accessibleTextAt(int index) const {
    if (index < 0 || index >= int(order_.size())) {
        return {};
    }
    // The painted day label is read with the day's first message.
    if (_startsDay(index)) {
        return _separatorText(order_[size_t(index)]) + QStringLiteral("，") +
               order_[size_t(index)]->accessibleText();
    }
    return order_[size_t(index)]->accessibleText();
}

VoicePlayer *TimelineView::voicePlayerOf(const QString &id) const {
    return voices_.value(id);
}

void TimelineView::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    QPoint local;
    MessageLayout *l = _layoutAt(event->position().toPoint(), &local);
    pressHit_ = l ? l->hitTest(local) : BubbleHitResult{};
    pressId_ = l ? l->message().id : QString();
    pressPos_ = event->position().toPoint();
    dragging_ = false;
    if (event->button() == Qt::RightButton) {
        if (l && !selecting_ && l->selectable() && pressHit_.kind != BubbleHit::None) {
            Q_EMIT contextMenuRequested(l->message().id, event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (l && (pressHit_.kind == BubbleHit::Text || pressHit_.kind == BubbleHit::Link)) {
        selId_ = l->message().id;
        selAnchor_ = selPos_ = pressHit_.textPos;
    } else {
        _clearTextSelection();
    }
    viewport()->update();
}

void TimelineView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        if (!selId_.isEmpty() &&
            (dragging_ || (pos - pressPos_).manhattanLength() >= kDragStartPx)) {
            dragging_ = true;
            if (MessageLayout *l = layoutOf(selId_)) {
                const QRect r = rectOf(selId_);
                selPos_ = l->textPositionAt(pos - r.topLeft());
                viewport()->update();
            }
        }
        return;
    }
    QPoint local;
    MessageLayout *l = _layoutAt(pos, &local);
    const BubbleHitResult hit = l ? l->hitTest(local) : BubbleHitResult{};
    BubbleHit kind = hit.kind;
    if (kind == BubbleHit::Avatar && l->input().isMine) {
        kind = BubbleHit::Row;
    }
    viewport()->setCursor(cursorFor(kind));
}

void TimelineView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const bool wasDrag = dragging_;
    dragging_ = false;
    if (wasDrag) {
        if (selAnchor_ != selPos_) {
            // The X11 selection buffer gets it too, as users expect.
            if (QApplication::clipboard()->supportsSelection()) {
                QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
            }
        }
        return;
    }
    QPoint local;
    MessageLayout *l = _layoutAt(event->position().toPoint(), &local);
    if (!l || l->message().id != pressId_) {
        return;
    }
    const BubbleHitResult hit = l->hitTest(local);
    if (hit.kind != pressHit_.kind) {
        return;
    }
    if (hit.kind != BubbleHit::Text && hit.kind != BubbleHit::Link) {
        _clearTextSelection();
    } else {
        selAnchor_ = selPos_ = -1;
    }
    _activate(hit, l);
}

void TimelineView::_activate(const BubbleHitResult &hit, MessageLayout *l) {
    const QString id = l->message().id;
    switch (hit.kind) {
        case BubbleHit::CheckBox:
        case BubbleHit::Row:
            if (selecting_ && l->choosable()) {
                Q_EMIT selectionToggled(id, !selected_.contains(id));
            }
            break;
        case BubbleHit::Avatar:
            if (!l->input().isMine && !l->message().fromUser.isEmpty()) {
                Q_EMIT avatarClicked(l->message().fromUser);
            }
            break;
        case BubbleHit::Link:
            LinkText::open(hit.value);
            Q_EMIT linkActivated(hit.value);
            break;
        case BubbleHit::ToggleExpand: {
            const int fromBottom = distanceFromBottom();
            l->setExpanded(!l->expanded());
            _rebuildRows();
            _updateRange();
            // Growing or shrinking keeps the rows below in place.
            verticalScrollBar()->setValue(verticalScrollBar()->maximum() - fromBottom);
            viewport()->update();
            break;
        }
        case BubbleHit::Quote:
            Q_EMIT quoteClicked(hit.value);
            break;
        case BubbleHit::ReadStatus:
            Q_EMIT readersRequested(id, l->message().readCount);
            break;
        case BubbleHit::Retry:
            Q_EMIT retryRequested(hit.value);
            break;
        case BubbleHit::Image:
            if (l->imageState() == MessageLayout::MediaState::Held) {
                picturesAllowed_.insert(l->imageUrl());
                _requestImage(l);
                viewport()->update();
            } else {
                Q_EMIT imageClicked(hit.value);
            }
            break;
        case BubbleHit::Voice:
            _toggleVoice(l);
            break;
        case BubbleHit::File:
            _downloadFile(l);
            break;
        case BubbleHit::FileOpen:
            QDesktopServices::openUrl(QUrl::fromLocalFile(hit.value));
            break;
        case BubbleHit::FileFolder:
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(hit.value).absolutePath()));
            break;
        case BubbleHit::Card:
            Q_EMIT cardClicked(hit.value);
            break;
        default:
            break;
    }
}

void TimelineView::_toggleVoice(MessageLayout *l) {
    const QString id = l->message().id;
    VoicePlayer *player = voices_.value(id);
    if (!player) {
        if (l->voiceUrl().isEmpty()) {
            return;
        }
        player = new VoicePlayer(this);
        voices_.insert(id, player);
        connect(player, &VoicePlayer::playingChanged, this, [this, id](bool on) {
            if (MessageLayout *target = layoutOf(id)) {
                target->setVoicePlaying(on);
                viewport()->update();
            }
        });
        connect(player, &VoicePlayer::failed, this,
                [this] { Notice::show(this, QStringLiteral("语音无法播放")); });
        connect(player, &VoicePlayer::positionChanged, this, [this, id](qint64 ms) {
            if (MessageLayout *target = layoutOf(id); target && target->phone()) {
                target->setVoicePosition(ms);
                viewport()->update();
            }
        });
    }
    if (phone_) {
        player->stopOrPlayFromStart(l->voiceUrl());
    } else {
        player->toggle(l->voiceUrl());
    }
}

void TimelineView::_downloadFile(MessageLayout *l) {
    const QString id = l->message().id;
    if (downloads_.contains(id) || l->fileUrl().isEmpty()) {
        return;
    }
    if (!DownloadService::isWebUrl(l->fileUrl())) {
        l->setFileState(MessageLayout::FileState::Failed);
        viewport()->update();
        return;
    }
    // The control dies with the view, which stops the download.
    auto *control = new DownloadControl(this);
    downloads_.insert(id, control);
    l->setFileState(MessageLayout::FileState::Downloading, 0);
    viewport()->update();
    connect(control, &DownloadControl::progress, this, [this, id](qint64 got, qint64 total) {
        if (MessageLayout *t = layoutOf(id)) {
            t->setFileState(MessageLayout::FileState::Downloading,
                            total > 0 ? qreal(got) / qreal(total) : 0.0);
            viewport()->update();
        }
    });
    QPointer<TimelineView> self(this);
    auto finish = [self, id](const std::optional<QString> &path, const QString &reason) {
        if (!self) {
            return;
        }
        if (MessageLayout *t = self->layoutOf(id)) {
            if (path) {
                t->setFileState(MessageLayout::FileState::Done, 1, *path);
            } else {
                t->setFileState(MessageLayout::FileState::Failed);
            }
            self->viewport()->update();
        }
        if (DownloadControl *d = self->downloads_.take(id)) {
            d->deleteLater();
        }
        if (!path) {
            Q_EMIT self->fileDownloadFailed(QStringLiteral("下载失败: ") + reason);
        }
    };
    DownloadService::instance()
        .saveFile(l->fileUrl(), l->fileName(), control)
        .then([finish](const QString &path) { finish(path, QString()); },
              [finish](const std::exception &e) { finish(std::nullopt, ApiException::textOf(e)); });
}

void TimelineView::setFocusedIndex(int index) {
    if (order_.empty()) {
        focusedId_.clear();
        return;
    }
    index = std::clamp(index, 0, int(order_.size()) - 1);
    focusedId_ = order_[size_t(index)]->message().id;
    const QRect r = rectOf(focusedId_);
    if (r.top() < 0 || r.bottom() > viewport()->height()) {
        scrollToMessage(focusedId_, 0);
    }
    viewport()->update();
    if (QAccessible::isActive()) {
        // Readers follow the row with the keyboard focus.
        if (auto *iface =
                dynamic_cast<TimelineAccessible *>(QAccessible::queryAccessibleInterface(this))) {
            if (QAccessibleInterface *row = iface->rowOf(focusedId_)) {
                QAccessibleEvent ev(row, QAccessible::Focus);
                QAccessible::updateAccessibility(&ev);
            }
        }
    }
}

QString TimelineView::messageIdAt(int index) const {
    return index >= 0 && index < int(order_.size()) ? order_[size_t(index)]->message().id
                                                    : QString();
}

int TimelineView::indexOfMessage(const QString &id) const {
    return _orderIndex(layoutOf(id));
}

int TimelineView::focusedIndex() const {
    return focusedId_.isEmpty() ? -1 : _orderIndex(layoutOf(focusedId_));
}

// Enter runs what a click on the bubble's content would; failed sends retry.
void TimelineView::_activateFocused() {
    MessageLayout *l = layoutOf(focusedId_);
    if (!l) {
        return;
    }
    if (selecting_) {
        _activate({BubbleHit::Row, {}, -1}, l);
        return;
    }
    const Message &m = l->message();
    if (l->input().isMine && m.status == Message::Failed) {
        _activate({BubbleHit::Retry, m.clientMsgId.value_or(m.id), -1}, l);
        return;
    }
    const QRect c = l->contentRect();
    if (l->isLong()) {
        _activate({BubbleHit::ToggleExpand, {}, -1}, l);
        return;
    }
    if (!c.isNull()) {
        const BubbleHitResult hit = l->hitTest(c.center());
        if (hit.kind != BubbleHit::Text && hit.kind != BubbleHit::Link) {
            _activate(hit, l);
        }
    }
}

void TimelineView::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy)) {
        if (selectedText().isEmpty()) {
            // Nothing selected: the focused message's text.
            if (MessageLayout *l = layoutOf(focusedId_); l && l->hasText()) {
                QApplication::clipboard()->setText(l->textSlice(0, int(l->shownText().size())));
            }
        } else {
            copySelection();
        }
        event->accept();
        return;
    }
    const int current = focusedIndex();
    switch (event->key()) {
        case Qt::Key_Up:
            setFocusedIndex(current < 0 ? 0 : current + 1);
            return;
        case Qt::Key_Down:
            setFocusedIndex(current < 0 ? 0 : current - 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            _activateFocused();
            return;
        case Qt::Key_Menu:
            if (MessageLayout *l = layoutOf(focusedId_); l && !selecting_ && l->selectable()) {
                Q_EMIT contextMenuRequested(focusedId_,
                                            viewport()->mapToGlobal(rectOf(focusedId_).center()));
            }
            return;
        case Qt::Key_End:
            if (event->modifiers() == Qt::ControlModifier) {
                scrollToBottom(0);
                return;
            }
            break;
        default:
            break;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        if (MessageLayout *l = layoutOf(focusedId_); l && !selecting_ && l->selectable()) {
            Q_EMIT contextMenuRequested(focusedId_,
                                        viewport()->mapToGlobal(rectOf(focusedId_).center()));
        }
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool TimelineView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Leave) {
        viewport()->unsetCursor();
    }
    return QAbstractScrollArea::viewportEvent(event);
}
