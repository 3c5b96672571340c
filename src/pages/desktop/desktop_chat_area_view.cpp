#include "pages/desktop/desktop_chat_area_view.h"

#include "pages/call_pages.h"
#include "pages/desktop/chat_find_bar.h"
#include "pages/desktop/chat_jump_line.h"
#include "pages/desktop/chat_jump_picker.h"
#include "pages/desktop/chat_scroll_hooks.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_composer.h"
#include "pages/desktop/message_actions_controller.h"
#include "services/image_cache.h"
#include "services/upload_service.h"
#include "state/chat_find.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "utils/avatar_color.h"
#include "utils/time_display.h"
#include "widgets/avatar.h"
#include "widgets/message_flash.h"
#include "widgets/notice.h"
#include "widgets/picture_viewer.h"
#include "widgets/progress_ring.h"
#include "widgets/readers_dialog.h"
#include "widgets/timeline_view.h"
#include "widgets/user_card_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {
constexpr int kHeaderHeight = 56;
constexpr int kHeaderAvatar = 36;
constexpr int kHeaderIcon = 20;
constexpr int kGroupPanelWidth = 280;
constexpr int kChatPanelWidth = 260;

QString colorCss(const QColor &c) {
    return c.name(QColor::HexRgb);
}
}  // namespace

// The conversation's picture; without one, its initial on the colour that
// belongs to the peer (or the group, or the name), as in the list.
class ChatHeaderAvatar : public QWidget {
public:
    explicit ChatHeaderAvatar(QWidget *parent) : QWidget(parent) {
        setFixedSize(kHeaderAvatar, kHeaderAvatar);
    }
    void set(const QString &url, const QString &name, const QString &colorKey) {
        name_ = name;
        colorKey_ = colorKey;
        if (url != url_) {
            url_ = url;
            picture_ = QImage();
            if (!url.isEmpty()) {
                QPointer<ChatHeaderAvatar> self(this);
                const int side = int(kHeaderAvatar * devicePixelRatioF());
                auto task = [](QPointer<ChatHeaderAvatar> w, QString u, int s) -> QCoro::Task<> {
                    QImage img = co_await ImageCache::instance().load(u, s);
                    if (w && w->url_ == u) {
                        w->picture_ = img;
                        w->update();
                    }
                };
                startDetached(task(self, url, side), "[chat] ");
            }
        }
        update();
    }
    QString letter() const {
        const QString l = Avatar::initialOf(name_);
        return l.isEmpty() ? QStringLiteral("?") : l;
    }
    QColor fill() const { return avatarColorFor(colorKey_); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), AppTheme::light.avatarRadius,
                            AppTheme::light.avatarRadius);
        if (!picture_.isNull()) {
            p.setClipPath(clip);
            const QSizeF fit = QSizeF(size()).scaled(QSizeF(picture_.size()), Qt::KeepAspectRatio);
            p.drawImage(QRectF(rect()), picture_,
                        QRectF((picture_.width() - fit.width()) / 2,
                               (picture_.height() - fit.height()) / 2, fit.width(), fit.height()));
            return;
        }
        p.fillPath(clip, fill());
        QFont f = font();
        f.setPixelSize(int(height() * AppTheme::light.avatarLetterScale));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, letter());
    }

private:
    QString url_;
    QString name_;
    QString colorKey_;
    QImage picture_;
};

DesktopChatAreaView::DesktopChatAreaView(DesktopChatArea *area, QWidget *parent)
    : QWidget(parent), area_(area) {
    setObjectName(QStringLiteral("desktopChatArea"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *column = new QWidget(this);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *header = new QWidget(column);
    header->setObjectName(QStringLiteral("chatHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 0, 8, 0);
    avatar_ = new ChatHeaderAvatar(header);
    avatar_->setObjectName(QStringLiteral("chatAvatar"));
    hl->addWidget(avatar_);
    auto *names = new QVBoxLayout();
    names->setSpacing(0);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("chatTitle"));
    QFont tf = title_->font();
    tf.setPixelSize(AppTheme::light.titleMedium.pixelSize);
    tf.setWeight(QFont::Weight(AppTheme::light.titleMedium.weight));
    title_->setFont(tf);
    subtitle_ = new QLabel(header);
    subtitle_->setObjectName(QStringLiteral("chatSubtitle"));
    QFont sf = subtitle_->font();
    sf.setPixelSize(AppTheme::light.labelSmall.pixelSize);
    subtitle_->setFont(sf);
    names->addWidget(title_);
    names->addWidget(subtitle_);
    hl->addLayout(names, 1);
    call_ = new QToolButton(header);
    call_->setObjectName(QStringLiteral("chatCallButton"));
    call_->setIcon(
        QIcon(CallUi::glyph(CallUi::Glyph::answer, kHeaderIcon, AppTheme::light.textPrimary)));
    call_->setToolTip(QStringLiteral("语音通话"));
    call_->setAccessibleName(QStringLiteral("语音通话"));
    call_->setAutoRaise(true);
    hl->addWidget(call_);
    settings_ = new QToolButton(header);
    settings_->setObjectName(QStringLiteral("chatSettingsButton"));
    settings_->setText(QStringLiteral("⋯"));
    settings_->setAutoRaise(true);
    close_ = new QToolButton(header);
    close_->setObjectName(QStringLiteral("chatCloseButton"));
    close_->setText(QStringLiteral("✕"));
    close_->setToolTip(QStringLiteral("关闭"));
    close_->setAccessibleName(QStringLiteral("关闭"));
    close_->setAutoRaise(true);
    hl->addWidget(settings_);
    hl->addWidget(close_);
    col->addWidget(header);
    auto *line = new QFrame(column);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    col->addWidget(line);

    find_ = new ChatFind(area_->convId(), this);
    findBar_ = new ChatFindBar(find_, column);
    col->addWidget(findBar_);
    jumpLine_ = new ChatJumpLine(column);
    col->addWidget(jumpLine_);
    picker_ = new ChatJumpPicker(this);
    picker_->hide();

    body_ = new QStackedWidget(column);
    timeline_ = new TimelineView(body_);
    auto *spinPage = new QWidget(body_);
    auto *spl = new QVBoxLayout(spinPage);
    spinner_ = new ProgressRing(spinPage, AppTheme::light.accent);
    spinner_->setFixedSize(28, 28);
    spl->addWidget(spinner_, 0, Qt::AlignCenter);
    body_->addWidget(timeline_);
    body_->addWidget(spinPage);
    col->addWidget(body_, 1);

    typingLine_ = new QLabel(column);
    typingLine_->setObjectName(QStringLiteral("typingLine"));
    typingLine_->setContentsMargins(16, 2, 16, 2);
    QFont yf = typingLine_->font();
    yf.setPixelSize(AppTheme::light.labelSmall.pixelSize);
    typingLine_->setFont(yf);
    typingLine_->hide();
    col->addWidget(typingLine_);

    composerSlot_ = new QWidget(column);
    composerSlot_->setObjectName(QStringLiteral("composerSlot"));
    auto *csl = new QVBoxLayout(composerSlot_);
    csl->setContentsMargins(0, 0, 0, 0);
    col->addWidget(composerSlot_);
    row->addWidget(column, 1);

    sidePanel_ = new QWidget(this);
    sidePanel_->setObjectName(QStringLiteral("sidePanelSlot"));
    auto *spanel = new QVBoxLayout(sidePanel_);
    spanel->setContentsMargins(0, 0, 0, 0);
    sidePanel_->hide();
    row->addWidget(sidePanel_);

    connect(settings_, &QToolButton::clicked, area_, &DesktopChatArea::toggleSettings);
    connect(call_, &QToolButton::clicked, this, [this] { Q_EMIT callRequested(callLocation()); });
    connect(close_, &QToolButton::clicked, area_, &DesktopChatArea::closeRequested);
    connect(area_, &DesktopChatArea::headerChanged, this, &DesktopChatAreaView::_syncHeader);
    connect(area_, &DesktopChatArea::messagesChanged, this, &DesktopChatAreaView::_syncMessages);
    connect(area_, &DesktopChatArea::stateChanged, this, &DesktopChatAreaView::_syncState);
    connect(area_, &DesktopChatArea::stateChanged, this, [this] {
        if (!pendingShow_.isEmpty() && area_ && !area_->loading()) {
            startDetached(area_->scrollToMsg(std::exchange(pendingShow_, QString())), "[chat] ");
        }
    });
    connect(area_, &DesktopChatArea::typingChanged, this, &DesktopChatAreaView::_syncTyping);
    connect(area_, &DesktopChatArea::notice, this,
            [this](const QString &text) { Notice::show(this, text); });

    area_->setScrollHooks(scrollHooksFor(timeline_));

    connect(timeline_, &TimelineView::scrolled, area_, &DesktopChatArea::onScroll);
    flash_ = new MessageFlash(timeline_);
    connect(find_, &ChatFind::currentChanged, this, [this](const QString &id) {
        if (!id.isEmpty()) {
            showMessage(id);
        }
    });
    connect(findBar_, &ChatFindBar::closed, timeline_, [this] { timeline_->setFocus(); });
    connect(findBar_, &ChatFindBar::dateRequested, this, &DesktopChatAreaView::openJumpPicker);
    connect(picker_, &ChatJumpPicker::dayPicked, this, [this](qint64 ms) { jumpTo(ms); });
    connect(picker_, &ChatJumpPicker::firstPicked, this, [this] { jumpTo(std::nullopt); });
    connect(area_, &DesktopChatArea::jumpProgress, jumpLine_, &ChatJumpLine::setFetched);
    connect(jumpLine_, &ChatJumpLine::cancelled, this, [this] {
        if (area_) {
            area_->cancelJump();
        }
        jumpLine_->hide();
    });
    jumpEsc_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    jumpEsc_->setContext(Qt::WidgetWithChildrenShortcut);
    jumpEsc_->setEnabled(false);
    connect(jumpEsc_, &QShortcut::activated, jumpLine_, &ChatJumpLine::cancelled);
    connect(area_, &DesktopChatArea::jumped, this, [this](const QString &id) {
        timeline_->scrollMessageToTop(id);
        flash_->flash(id);
        timeline_->setFocus();
    });
    connect(timeline_, &TimelineView::jumpClicked, area_, &DesktopChatArea::scrollToBottom);
    connect(timeline_, &TimelineView::quoteClicked, this, [this](const QString &id) {
        if (area_) {
            startDetached(area_->scrollToMsg(id), "[chat] ");
        }
    });
    connect(timeline_, &TimelineView::avatarClicked, this,
            [this](const QString &uid) { UserCardDialog::openFor(this, uid); });
    connect(timeline_, &TimelineView::cardClicked, this,
            [this](const QString &uid) { UserCardDialog::openFor(this, uid); });
    connect(timeline_, &TimelineView::imageClicked, this,
            [this](const QString &url) { PictureViewer::showFor(this, url); });
    connect(timeline_, &TimelineView::readersRequested, this,
            [this](const QString &id, qint64 n) { ReadersDialog::showFor(this, id, n); });
    connect(timeline_, &TimelineView::retryRequested, this, [this](const QString &cid) {
        if (area_) {
            startDetached(area_->retry(cid), "[chat] ");
        }
    });
    connect(timeline_, &TimelineView::fileDownloadFailed, this,
            [this](const QString &text) { Notice::show(this, text); });

    _syncHeader();
    _syncMessages();
    _syncState();
    _syncTyping();

    composer_ = new DesktopComposer(area_, area_->convState(), composerSlot_);
    csl->addWidget(composer_);
    composer_->acceptDropsOn(this);
    composer_->acceptDropsOn(timeline_->viewport());
    actions_ = new MessageActionsController(area_, this, composer_, this);
}

DesktopChatAreaView::~DesktopChatAreaView() = default;

void DesktopChatAreaView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _syncVisibility();
}

void DesktopChatAreaView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _syncVisibility();
}

void DesktopChatAreaView::_syncVisibility() {
    // Hidden within the window (another tab's page covers it) is unseen; the
    // whole window going to the tray or minimised is not counted here.
    if (area_) {
        area_->setVisibleToUser(isVisibleTo(window()));
    }
}

void DesktopChatAreaView::_syncHeader() {
    if (!area_) {
        return;
    }
    const ConversationItem &item = area_->item();
    const QString avatarUrl = UploadService::resolve(
        area_->peerAvatar().isEmpty() ? item.avatar.value_or(QString()) : area_->peerAvatar());
    const QString colorKey =
        item.peerId.value_or(QString()).isEmpty()
            ? (item.groupId.value_or(QString()).isEmpty() ? item.name : *item.groupId)
            : *item.peerId;
    avatar_->set(avatarUrl, item.name, colorKey);
    title_->setText(item.name);
    QString sub;
    QColor color = AppTheme::light.textSecondary;
    if (area_->isGroup()) {
        if (area_->memberCount() > 0) {
            sub = QString::number(area_->memberCount()) + QStringLiteral(" 人");
        }
    } else {
        sub = area_->presenceLine();
        if (area_->online()) {
            color = AppTheme::light.accent;
        }
    }
    subtitle_->setText(sub);
    subtitle_->setStyleSheet(QStringLiteral("color:%1;").arg(colorCss(color)));
    subtitle_->setVisible(!sub.isEmpty());
    const QString tip = area_->isGroup() ? QStringLiteral("群设置") : QStringLiteral("聊天设置");
    settings_->setToolTip(tip);
    settings_->setAccessibleName(tip);
    call_->setVisible(item.kind == QLatin1String("p2p") && !area_->peerId().isEmpty());
}

void DesktopChatAreaView::showMessage(const QString &messageId) {
    if (!area_ || messageId.isEmpty()) {
        return;
    }
    flash_->flash(messageId);
    if (area_->loading()) {
        // Just opened: paging back for it starts from the first page.
        pendingShow_ = messageId;
        return;
    }
    pendingShow_.clear();
    startDetached(area_->scrollToMsg(messageId), "[chat] ");
}

void DesktopChatAreaView::openJumpPicker() {
    if (!area_) {
        return;
    }
    // The first message's day is known once nothing older is left to page.
    std::optional<QDate> first;
    QDate selected;
    const QList<Message> &messages = area_->messages();
    if (!messages.isEmpty()) {
        selected = displayDayOf(messages.last().createdAt);
        if (!area_->hasMore()) {
            first = selected;
        }
    }
    picker_->popup(findBar_->isVisible() ? static_cast<QWidget *>(findBar_->dateButton())
                                         : static_cast<QWidget *>(timeline_),
                   selected, first);
}

void DesktopChatAreaView::jumpTo(std::optional<qint64> dayStartMs) {
    if (!area_ || area_->jumping()) {
        return;
    }
    jumpLine_->setFetched(0);
    startDetached(area_->jumpTo(dayStartMs), "[chat] ");
}

void DesktopChatAreaView::openFind(const QString &text, const QString &preferId) {
    // The settings panel makes way for the timeline the bar searches.
    if (area_ && area_->settingsOpen()) {
        area_->toggleSettings();
    }
    if (!preferId.isEmpty() && !text.isEmpty()) {
        // Set without the field's own search, to start at the chosen match.
        const QSignalBlocker quiet(findBar_->field());
        findBar_->field()->setText(text);
        findBar_->open();
        find_->setQuery(text, preferId);
        return;
    }
    findBar_->open(text);
}

QString DesktopChatAreaView::callLocation() const {
    if (!area_) {
        return {};
    }
    return QStringLiteral("/call/") +
           QString::fromLatin1(QUrl::toPercentEncoding(area_->peerId())) +
           QStringLiteral("?name=") +
           QString::fromLatin1(QUrl::toPercentEncoding(area_->item().name));
}

void DesktopChatAreaView::_syncMessages() {
    if (!area_) {
        return;
    }
    // Only what changed goes to the timeline: a burst of new messages or a
    // page of old ones costs its own rows, not the whole chat each time.
    const ChatSession::Changes changes = area_->session()->takeChanges();
    timeline_->setFollowsNewest(!area_->session()->hasNewer());
    const QList<Message> &messages = area_->messages();
    const qsizetype n = messages.size();
    const bool bothAtOneEnd = (changes.newer > 0 && changes.droppedNewer > 0) ||
                              (changes.older > 0 && changes.droppedOlder > 0);
    if (changes.none() || changes.reset || bothAtOneEnd ||
        timeline_->count() + changes.newer + changes.older - changes.droppedNewer -
                changes.droppedOlder !=
            n) {
        timeline_->setItems(area_->bubbles());
        timeline_->setDividerIndex(area_->dividerInsertIdx());
        dividerLater_ = false;
        _syncState();
        return;
    }
    timeline_->dropNewest(changes.droppedNewer);
    timeline_->dropOldest(changes.droppedOlder);
    if (changes.newer > 0) {
        QList<BubbleInput> newer;
        newer.reserve(changes.newer);
        for (qsizetype i = 0; i < changes.newer; ++i) {
            newer.append(area_->bubbleFor(messages.at(i)));
        }
        timeline_->addNewer(newer);
    }
    if (changes.older > 0) {
        QList<BubbleInput> older;
        older.reserve(changes.older);
        for (qsizetype i = n - changes.older; i < n; ++i) {
            older.append(area_->bubbleFor(messages.at(i)));
        }
        timeline_->addOlder(older);
    }
    if (!changes.updated.isEmpty()) {
        QList<BubbleInput> updated;
        for (const QString &id : changes.updated) {
            const int at = area_->indexOfMessage(id);
            if (at >= 0) {
                updated.append(area_->bubbleFor(messages.at(at)));
            }
        }
        timeline_->updateItems(updated);
    }
    // Where the divider goes needs a walk over the new messages: once per
    // turn of the event loop, not once per message of a burst.
    if (!dividerLater_) {
        dividerLater_ = true;
        QTimer::singleShot(0, this, [this] {
            if (dividerLater_ && area_) {
                dividerLater_ = false;
                timeline_->setDividerIndex(area_->dividerInsertIdx());
            }
        });
    }
    _syncState();
}

void DesktopChatAreaView::_syncState() {
    if (!area_) {
        return;
    }
    timeline_->setTopSlot(area_->hasMore(), area_->loading());
    jumpLine_->setVisible(area_->jumping());
    jumpEsc_->setEnabled(area_->jumping());
    timeline_->setUnseenCount(area_->unseenCount());
    body_->setCurrentIndex(area_->messages().isEmpty() && area_->loading() ? 1 : 0);
    const bool open = area_->settingsOpen();
    const QString css =
        open ? QStringLiteral("color:%1;").arg(colorCss(AppTheme::light.accent)) : QString();
    if (settings_->styleSheet() != css) {
        settings_->setStyleSheet(css);  // a style sheet costs a restyle: only when it changes
    }
    const bool group = area_->isGroup();
    const bool hasTarget = group ? !area_->groupId().isEmpty() : !area_->peerId().isEmpty();
    sidePanel_->setFixedWidth(group ? kGroupPanelWidth : kChatPanelWidth);
    sidePanel_->setVisible(open && hasTarget);
}

void DesktopChatAreaView::_syncTyping() {
    if (!area_) {
        return;
    }
    typingLine_->setText(area_->item().name + QStringLiteral("正在输入..."));
    typingLine_->setVisible(!area_->isGroup() && area_->typing());
}

QString DesktopChatAreaView::avatarLetter() const {
    return avatar_->letter();
}

QColor DesktopChatAreaView::avatarFill() const {
    return avatar_->fill();
}
