#include "widgets/emoji_panel.h"

#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/image_cache.h"
#include "services/permission_helper.h"
#include "services/sticker_service.h"
#include "services/upload_service.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/emoji_panel_delegate.h"
#include "widgets/emoji_panel_emoji_model.h"
#include "widgets/emoji_panel_grid_view.h"
#include "widgets/emoji_panel_sticker_model.h"
#include "widgets/file_picker.h"
#include "widgets/notice.h"

#include <qcoro/qcorofuture.h>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace {

const auto &T = AppTheme::emojiPanel;

QCoro::Task<QString> pickWithFileDialog(QPointer<QWidget> parent) {
    const QStringList paths = co_await FilePicker::pick(
        std::move(parent), QStringLiteral("选择图片"), FilePicker::pictureFilter(), false);
    co_return paths.value(0);
}

// Sticker pictures are decoded at about twice a desktop cell, enough for
// high-density screens and small enough to keep many in memory.
constexpr int kStickerPictureSide = 256;

QCoro::Task<QImage> loadWithImageCache(QString url) {
    co_return co_await ImageCache::instance().load(std::move(url), kStickerPictureSide);
}

// Removing a sticker asks first, with the dialog of every destructive action.
QCoro::Task<bool> confirmRemoval(QPointer<QWidget> parent) {
    QString title = QStringLiteral("删除该表情？");
    QString text;
    QString confirm = QStringLiteral("删除");
    co_return co_await confirmDestructive(parent.data(), std::move(title), std::move(text),
                                          std::move(confirm));
}

QIcon backspaceIcon(int side, const QColor &color) {
    const qreal dpr = 2.0;
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const qreal w = side * 0.62;
    const qreal h = side * 0.42;
    const qreal x = (side - w) / 2 + side * 0.03;
    const qreal y = (side - h) / 2;
    QPainterPath key;
    key.moveTo(x + h * 0.45, y);
    key.lineTo(x + w, y);
    key.lineTo(x + w, y + h);
    key.lineTo(x + h * 0.45, y + h);
    key.lineTo(x - h * 0.1, y + h / 2);
    key.closeSubpath();
    p.drawPath(key);
    const QPointF c(x + h * 0.45 + (w - h * 0.45) / 2, y + h / 2);
    const qreal d = h * 0.2;
    p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
    p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
    return QIcon(pm);
}

QLabel *caption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(T.caption.pixelSize);
    f.setWeight(QFont::Weight(T.caption.weight));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, T.caption.color);
    label->setPalette(pal);
    return label;
}

}  // namespace

const QStringList &EmojiPanel::builtInEmoji() {
    static const QStringList list = {
        QStringLiteral("😀"),      QStringLiteral("😁"),      QStringLiteral("😂"),
        QStringLiteral("🤣"),   QStringLiteral("😃"),      QStringLiteral("😄"),
        QStringLiteral("😅"),      QStringLiteral("😆"),      QStringLiteral("😉"),
        QStringLiteral("😊"),      QStringLiteral("😋"),      QStringLiteral("😎"),
        QStringLiteral("😍"),      QStringLiteral("😘"),      QStringLiteral("🥰"),
        QStringLiteral("😗"),      QStringLiteral("🙂"),   QStringLiteral("🤗"),
        QStringLiteral("🤩"),   QStringLiteral("🤔"),   QStringLiteral("🤨"),
        QStringLiteral("😐"),      QStringLiteral("😑"),      QStringLiteral("😶"),
        QStringLiteral("🙄"),   QStringLiteral("😏"),      QStringLiteral("😣"),
        QStringLiteral("😥"),      QStringLiteral("😮"),      QStringLiteral("🤐"),
        QStringLiteral("😯"),      QStringLiteral("😪"),      QStringLiteral("😫"),
        QStringLiteral("🥱"),   QStringLiteral("😴"),      QStringLiteral("😌"),
        QStringLiteral("😛"),      QStringLiteral("😜"),      QStringLiteral("😝"),
        QStringLiteral("🤤"),   QStringLiteral("😒"),      QStringLiteral("😓"),
        QStringLiteral("😔"),      QStringLiteral("😕"),      QStringLiteral("🙃"),
        QStringLiteral("🤑"),   QStringLiteral("😲"),      QStringLiteral("☹️"),
        QStringLiteral("🙁"),   QStringLiteral("😖"),      QStringLiteral("😞"),
        QStringLiteral("😟"),      QStringLiteral("😤"),      QStringLiteral("😢"),
        QStringLiteral("😭"),      QStringLiteral("😦"),      QStringLiteral("😧"),
        QStringLiteral("😨"),      QStringLiteral("😩"),      QStringLiteral("🤯"),
        QStringLiteral("😬"),      QStringLiteral("😰"),      QStringLiteral("😱"),
        QStringLiteral("🥵"),   QStringLiteral("🥶"),   QStringLiteral("😳"),
        QStringLiteral("🤪"),   QStringLiteral("😵"),      QStringLiteral("😡"),
        QStringLiteral("😠"),      QStringLiteral("🤬"),   QStringLiteral("😷"),
        QStringLiteral("🤒"),   QStringLiteral("🤕"),   QStringLiteral("🤢"),
        QStringLiteral("🤮"),   QStringLiteral("🥴"),   QStringLiteral("😇"),
        QStringLiteral("🤠"),   QStringLiteral("🥳"),   QStringLiteral("🥺"),
        QStringLiteral("🤥"),   QStringLiteral("🤫"),   QStringLiteral("🤭"),
        QStringLiteral("🧐"),   QStringLiteral("🤓"),   QStringLiteral("😈"),
        QStringLiteral("👿"),      QStringLiteral("👹"),      QStringLiteral("👺"),
        QStringLiteral("💀"),      QStringLiteral("👻"),      QStringLiteral("👽"),
        QStringLiteral("🤖"),   QStringLiteral("💩"),      QStringLiteral("😺"),
        QStringLiteral("👍"),      QStringLiteral("👎"),      QStringLiteral("👌"),
        QStringLiteral("✌️"), QStringLiteral("🤞"),   QStringLiteral("🤟"),
        QStringLiteral("🤘"),   QStringLiteral("👊"),      QStringLiteral("✊"),
        QStringLiteral("🤛"),   QStringLiteral("🤜"),   QStringLiteral("👏"),
        QStringLiteral("🙌"),      QStringLiteral("👐"),      QStringLiteral("🤝"),
        QStringLiteral("🙏"),      QStringLiteral("❤️"), QStringLiteral("🧡"),
        QStringLiteral("💛"),      QStringLiteral("💚"),      QStringLiteral("💙"),
        QStringLiteral("💜"),      QStringLiteral("🖤"),   QStringLiteral("🤍"),
        QStringLiteral("🤎"),   QStringLiteral("💔"),      QStringLiteral("💕"),
        QStringLiteral("💞"),      QStringLiteral("💓"),      QStringLiteral("💗"),
        QStringLiteral("💖"),      QStringLiteral("💘"),      QStringLiteral("🎉"),
        QStringLiteral("🎊"),      QStringLiteral("🎈"),      QStringLiteral("🎁"),
        QStringLiteral("🌹"),      QStringLiteral("🌸"),      QStringLiteral("🌺"),
        QStringLiteral("🌻"),      QStringLiteral("🌷"),      QStringLiteral("🌼"),
        QStringLiteral("🌷"),      QStringLiteral("💐"),      QStringLiteral("🍀"),
        QStringLiteral("🍎"),      QStringLiteral("🍊"),      QStringLiteral("🍌"),
    };
    return list;
}

EmojiPanel::Hooks &EmojiPanel::hooks() {
    static Hooks h{pickWithFileDialog, loadWithImageCache};
    return h;
}

void EmojiPanel::resetHooks() {
    hooks() = Hooks{pickWithFileDialog, loadWithImageCache};
}

void EmojiPanel::prewarm() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    constexpr int kFirstRows = 6;
    constexpr int kPerTurn = 4;  // about 2 ms of drawing per turn
    auto todo = std::make_shared<QStringList>(
        Preferences::store().value(kRecentKey).toStringList().mid(0, kRecentMax));
    *todo += builtInEmoji().mid(0, qsizetype(kFirstRows) * T.emojiColumns);
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    auto step = std::make_shared<std::function<void()>>();
    *step = [todo, dpr, weak = std::weak_ptr(step)] {
        for (int i = 0; i < kPerTurn && !todo->isEmpty(); ++i) {
            EmojiPanelDelegate::emojiPixmap(todo->takeFirst(), T.emojiSize, dpr);
        }
        if (auto next = weak.lock(); next && !todo->isEmpty()) {
            QTimer::singleShot(0, qApp, [next] { (*next)(); });
        }
    };
    QTimer::singleShot(0, qApp, [step] { (*step)(); });
}

EmojiPanel::EmojiPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emojiPanel"));
    setAccessibleName(QStringLiteral("表情"));
    setFixedHeight(T.height);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, T.background);
    setPalette(pal);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("emojiTabs"));
    tabs_->setAccessibleName(QStringLiteral("表情分类"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->addTab(QStringLiteral("系统Emoji"));
    tabs_->addTab(QStringLiteral("自定义表情"));
    tabs_->setStyleSheet(
        QStringLiteral("QTabBar::tab { color: %1; font-size: %3px; background: transparent;"
                       " border: none; border-bottom: %6px solid transparent; padding: %4px %5px; }"
                       " QTabBar::tab:selected { color: %2; border-bottom-color: %2; }")
            .arg(T.tabText.name(), T.tabSelected.name())
            .arg(T.tabLabel.pixelSize)
            .arg(T.padding)
            .arg(T.padding * 2)
            .arg(T.tabIndicator));

    pages_ = new QStackedWidget(this);
    _buildEmojiPage();
    _buildCustomPage();
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

    backspace_ = new QToolButton(this);
    backspace_->setObjectName(QStringLiteral("emojiBackspace"));
    backspace_->setAccessibleName(QStringLiteral("退格"));
    backspace_->setToolTip(QStringLiteral("退格"));
    backspace_->setIcon(backspaceIcon(T.backspaceSize, AppTheme::light.textPrimary));
    backspace_->setIconSize(QSize(T.backspaceSize, T.backspaceSize) - QSize(T.padding, T.padding));
    backspace_->setFixedSize(T.backspaceSize, T.backspaceSize);
    backspace_->setAutoRaise(true);
    backspace_->setFocusPolicy(Qt::StrongFocus);
    backspace_->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
            .arg(AppTheme::light.surface.name())
            .arg(T.stickerRadius));
    connect(backspace_, &QToolButton::clicked, this, &EmojiPanel::backspaceRequested);

    // The backspace key sits at the end of the tab row, beside the cells
    // rather than over them.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, T.padding, 0);
    top->setSpacing(0);
    top->addWidget(tabs_);
    top->addStretch(1);
    top->addWidget(backspace_, 0, Qt::AlignVCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(pages_, 1);

    ringTimer_.setInterval(EmojiPanelGridView::timings().ringFrameMs);
    connect(&ringTimer_, &QTimer::timeout, this, [this] {
        ringAngle_ = (ringAngle_ + 30) % 360;
        stickerDelegate_->setRingAngle(ringAngle_);
        stickerView_->viewport()->update();
    });
}

EmojiPanel::~EmojiPanel() = default;

void EmojiPanel::_buildEmojiPage() {
    emojiScroll_ = new QScrollArea(pages_);
    emojiScroll_->setObjectName(QStringLiteral("emojiScroll"));
    emojiScroll_->setWidgetResizable(true);
    emojiScroll_->setFrameShape(QFrame::NoFrame);
    emojiScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emojiScroll_->viewport()->setAutoFillBackground(false);

    auto *content = new QWidget(emojiScroll_);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(T.padding, T.padding, T.padding, T.padding);
    column->setSpacing(T.padding / 2);

    recentCaption_ = caption(QStringLiteral("最近使用"), content);
    recentCaption_->setObjectName(QStringLiteral("recentCaption"));
    allCaption_ = caption(QStringLiteral("全部表情"), content);
    allCaption_->setObjectName(QStringLiteral("allCaption"));

    auto *emojiDelegate = new EmojiPanelDelegate(EmojiPanelDelegate::Mode::emoji, this);
    recentModel_ = new EmojiPanelEmojiModel(this);
    allModel_ = new EmojiPanelEmojiModel(this);
    allModel_->setEmoji(builtInEmoji());

    recentView_ = new EmojiPanelGridView(T.emojiColumns, true, content);
    recentView_->setObjectName(QStringLiteral("recentGrid"));
    recentView_->setAccessibleName(QStringLiteral("最近使用"));
    recentView_->setModel(recentModel_);
    recentView_->setItemDelegate(emojiDelegate);

    allView_ = new EmojiPanelGridView(T.emojiColumns, true, content);
    allView_->setObjectName(QStringLiteral("emojiGrid"));
    allView_->setAccessibleName(QStringLiteral("全部表情"));
    allView_->setModel(allModel_);
    allView_->setItemDelegate(emojiDelegate);
    // Cells keep the size they have at the panel's usual width; a wider
    // panel shows more of them to a row.
    for (EmojiPanelGridView *view : {recentView_, allView_}) {
        view->setPreferredCellSide(T.desktopWidth / T.emojiColumns);
    }

    column->addWidget(recentCaption_);
    column->addWidget(recentView_);
    column->addWidget(allCaption_);
    column->addWidget(allView_);
    column->addStretch(1);
    emojiScroll_->setWidget(content);
    _showRecent({});

    for (EmojiPanelGridView *view : {recentView_, allView_}) {
        connect(view, &EmojiPanelGridView::chosen, this,
                [this](const QModelIndex &i) { _pickEmoji(i.data(Qt::DisplayRole).toString()); });
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, view](const QModelIndex &i) { _keepVisible(view, i); });
    }
    // The two grids read as one for the arrow keys.
    connect(recentView_, &EmojiPanelGridView::leftBottom, this,
            [this](int col) { allView_->enterAt(col, true); });
    connect(allView_, &EmojiPanelGridView::leftTop, this, [this](int col) {
        if (!recentView_->isHidden()) {
            recentView_->enterAt(col, false);
        } else {
            tabs_->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(recentView_, &EmojiPanelGridView::leftTop, this,
            [this] { tabs_->setFocus(Qt::OtherFocusReason); });
    connect(allView_, &EmojiPanelGridView::leftBottom, this,
            [this] { backspace_->setFocus(Qt::OtherFocusReason); });

    pages_->addWidget(emojiScroll_);
}

void EmojiPanel::_buildCustomPage() {
    stickerModel_ = new EmojiPanelStickerModel(this);
    stickerDelegate_ = new EmojiPanelDelegate(EmojiPanelDelegate::Mode::sticker, this);
    stickerView_ = new EmojiPanelGridView(T.stickerColumns, false, pages_);
    stickerView_->setObjectName(QStringLiteral("stickerGrid"));
    stickerView_->setAccessibleName(QStringLiteral("自定义表情"));
    stickerView_->setModel(stickerModel_);
    stickerView_->setItemDelegate(stickerDelegate_);
    stickerView_->setPageMargins(QMargins(T.padding, T.padding, T.padding, T.padding));
    stickerView_->setPreferredCellSide(T.desktopWidth / T.stickerColumns);
    connect(stickerView_, &EmojiPanelGridView::chosen, this, &EmojiPanel::_onSticker);
    connect(stickerView_, &EmojiPanelGridView::removeRequested, this, [this](const QModelIndex &i) {
        if (!stickerModel_->isAddCell(i)) {
            startDetached(_removeSticker(i.data(EmojiPanelStickerModel::UrlRole).toString()),
                          "[sticker] ");
        }
    });
    connect(stickerView_, &EmojiPanelGridView::leftTop, this,
            [this] { tabs_->setFocus(Qt::OtherFocusReason); });
    connect(stickerView_, &EmojiPanelGridView::leftBottom, this,
            [this] { backspace_->setFocus(Qt::OtherFocusReason); });
    pages_->addWidget(stickerView_);
}

void EmojiPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        _loadRecent();
        startDetached(_loadStickers(), "[sticker] ");
    }
}

void EmojiPanel::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

QStringList EmojiPanel::recent() const {
    return recentModel_->emoji();
}

QStringList EmojiPanel::stickers() const {
    return stickerModel_->stickers();
}

void EmojiPanel::_loadRecent() {
    // A hand-edited or older file may hold duplicates or more entries.
    QStringList recent;
    const QStringList stored = Preferences::store().value(kRecentKey).toStringList();
    for (const QString &e : stored) {
        if (!e.isEmpty() && !recent.contains(e)) {
            recent.append(e);
        }
        if (recent.size() == kRecentMax) {
            break;
        }
    }
    _showRecent(recent);
}

void EmojiPanel::_showRecent(const QStringList &recent) {
    recentModel_->setEmoji(recent);
    const bool any = !recent.isEmpty();
    recentCaption_->setVisible(any);
    recentView_->setVisible(any);
    allCaption_->setVisible(any);
}

void EmojiPanel::_showRecentInPlace(const QStringList &recent) {
    QWidget *content = emojiScroll_->widget();
    if (!isVisible() || pages_->currentWidget() != emojiScroll_) {
        _showRecent(recent);
        return;
    }
    // The row above the grid grows or first appears: the page scrolls by as
    // much, so the cell under the pointer stays where it was.
    const int before = allView_->y();
    _showRecent(recent);
    // Laid out now rather than on the next turn; twice, because the row's
    // height follows the width it gets. The scroll range follows the resize.
    for (int pass = 0; pass < 2; ++pass) {
        content->layout()->activate();
        const int wanted =
            qMax(emojiScroll_->viewport()->height(), content->minimumSizeHint().height());
        if (content->height() != wanted) {
            content->resize(content->width(), wanted);
        }
    }
    const int delta = allView_->y() - before;
    QScrollBar *bar = emojiScroll_->verticalScrollBar();
    bar->setValue(bar->value() + delta);
}

void EmojiPanel::_addToRecent(const QString &emoji) {
    QStringList next{emoji};
    for (const QString &e : recentModel_->emoji()) {
        if (e != emoji) {
            next.append(e);
        }
    }
    while (next.size() > kRecentMax) {
        next.removeLast();
    }
    _showRecentInPlace(next);
    // A failed preference write costs only the row on the next start.
    Preferences::store().setValue(kRecentKey, next);
    Preferences::flush();
}

void EmojiPanel::_pickEmoji(const QString &emoji) {
    if (emoji.isEmpty()) {
        return;
    }
    _addToRecent(emoji);
    Q_EMIT emojiChosen(emoji);
}

void EmojiPanel::_onSticker(const QModelIndex &index) {
    if (stickerModel_->isAddCell(index)) {
        startDetached(_addSticker(), "[sticker] ");
        return;
    }
    const QString url = index.data(EmojiPanelStickerModel::UrlRole).toString();
    if (!url.isEmpty()) {
        Q_EMIT stickerChosen(url);
    }
}

void EmojiPanel::_keepVisible(EmojiPanelGridView *view, const QModelIndex &index) {
    if (!index.isValid()) {
        return;
    }
    const QRect r = view->visualRect(index);
    const QPoint centre = view->viewport()->mapTo(emojiScroll_->widget(), r.center());
    // Just the whole cell: a wider margin would scroll a clicked cell away
    // from the pointer.
    emojiScroll_->ensureVisible(centre.x(), centre.y(), r.width() / 2, r.height() / 2);
}

QCoro::Task<> EmojiPanel::_loadStickers() {
    QPointer<EmojiPanel> self(this);
    const QStringList urls = co_await StickerService::list();
    if (!self) {
        co_return;
    }
    stickerModel_->setStickers(urls);
    _loadStickerImages();
}

void EmojiPanel::_loadStickerImages() {
    for (const QString &url : stickerModel_->stickers()) {
        if (!requestedImages_.contains(url)) {
            requestedImages_.insert(url);
            startDetached(_loadStickerImage(url), "[sticker] ");
        }
    }
}

QCoro::Task<> EmojiPanel::_loadStickerImage(QString url) {
    QPointer<EmojiPanel> self(this);
    QString resolved = UploadService::resolve(url);
    QImage image;
    if (!resolved.isEmpty() && hooks().loadImage) {
        image = co_await hooks().loadImage(std::move(resolved));
    }
    if (!self) {
        co_return;
    }
    // Kept at about the cell's size: the grid repaints while scrolling.
    const int side = qMax(1, stickerView_->cellSide()) * 2;
    if (!image.isNull() && qMin(image.width(), image.height()) > side) {
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    stickerModel_->setImage(url, image);
}

QCoro::Task<> EmojiPanel::_addSticker() {
    if (uploading_) {
        co_return;
    }
    QPointer<EmojiPanel> self(this);
    QPointer<QObject> screen(self.data());
    const bool allowed = co_await PermissionHelper::ensurePhotosPermission(std::move(screen));
    if (!self || !allowed || !hooks().pickPicture) {
        co_return;
    }
    QPointer<QWidget> parent(self.data());
    const QString path = co_await hooks().pickPicture(std::move(parent));
    if (!self || path.isEmpty()) {
        co_return;
    }
    // A second click while the picker was open must not start another upload.
    if (uploading_) {
        co_return;
    }
    _setUploading(true);
    QString url;
    std::optional<QString> error;
    try {
        QString file = path;
        QPointer<UploadControl> noControl;
        url = co_await StickerService::addFromFile(std::move(file), std::move(noControl));
    } catch (const ApiException &e) {
        error = e.msg();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self) {
        co_return;
    }
    if (error) {
        _showNotice(QStringLiteral("添加失败：") + *error);
    } else if (url.isEmpty()) {
        _showNotice(QStringLiteral("上传失败"));
    } else {
        co_await _loadStickers();
        if (!self) {
            co_return;
        }
    }
    _setUploading(false);
}

QCoro::Task<> EmojiPanel::_removeSticker(QString url) {
    QPointer<EmojiPanel> self(this);
    QPointer<QWidget> parent(self.data());
    const bool yes = co_await confirmRemoval(std::move(parent));
    if (!yes || !self) {
        co_return;
    }
    QString removed = url;
    co_await StickerService::remove(std::move(removed));
    if (self) {
        co_await _loadStickers();
    }
}

void EmojiPanel::_setUploading(bool uploading) {
    uploading_ = uploading;
    stickerModel_->setUploading(uploading);
    if (uploading) {
        ringTimer_.start();
    } else {
        ringTimer_.stop();
    }
}

void EmojiPanel::_showNotice(const QString &text) {
    Notice::show(this, text);
}
