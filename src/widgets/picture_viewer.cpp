#include "widgets/picture_viewer.h"

#include "services/image_cache.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "widgets/bubble_style.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>
#include <QWheelEvent>

namespace {
constexpr int kButtonSide = 40;
constexpr int kButtonGap = 12;
constexpr int kDragPx = 4;
}  // namespace

PictureViewer::PictureViewer(QString url, QWidget *parent) : QDialog(parent), url_(std::move(url)) {
    setObjectName(QStringLiteral("pictureViewer"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAccessibleName(QStringLiteral("查看图片"));
    auto *copy = _button(QStringLiteral("复制图片到剪贴板"), QStringLiteral("⧉"));
    auto *save = _button(QStringLiteral("保存图片到本地"), QStringLiteral("⤓"));
    auto *close = _button(QStringLiteral("关闭"), QStringLiteral("✕"));
    copy->setObjectName(QStringLiteral("viewerCopy"));
    save->setObjectName(QStringLiteral("viewerSave"));
    close->setObjectName(QStringLiteral("viewerClose"));
    connect(copy, &QToolButton::clicked, this, [this] {
        copyToClipboard();
        Notice::show(this, QStringLiteral("已复制"));
    });
    connect(save, &QToolButton::clicked, this, &PictureViewer::_save);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    // Side buttons of a gallery, not part of the top row.
    previous_ = _button(QStringLiteral("上一张"), QStringLiteral("‹"));
    next_ = _button(QStringLiteral("下一张"), QStringLiteral("›"));
    buttons_.removeAll(previous_);
    buttons_.removeAll(next_);
    previous_->setObjectName(QStringLiteral("viewerPrevious"));
    next_->setObjectName(QStringLiteral("viewerNext"));
    previous_->hide();
    next_->hide();
    connect(previous_, &QToolButton::clicked, this, [this] { step(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { step(1); });
    if (parent && parent->window()) {
        setGeometry(parent->window()->geometry());
    } else {
        resize(800, 600);
    }
    _load();
}

PictureViewer *PictureViewer::showFor(QWidget *parent, const QString &url) {
    auto *v = new PictureViewer(url, parent ? parent->window() : nullptr);
    v->setAttribute(Qt::WA_DeleteOnClose, true);
    v->setModal(true);
    v->show();
    return v;
}

PictureViewer *PictureViewer::showGallery(QWidget *parent, const QStringList &urls, int index) {
    if (urls.isEmpty()) {
        return nullptr;
    }
    const int at = std::clamp(index, 0, int(urls.size()) - 1);
    PictureViewer *v = showFor(parent, urls[at]);
    v->setGallery(urls, at);
    return v;
}

void PictureViewer::setGallery(const QStringList &urls, int index) {
    gallery_ = urls;
    index_ = std::clamp(index, 0, std::max(0, int(urls.size()) - 1));
    const bool several = urls.size() > 1;
    previous_->setVisible(several);
    next_->setVisible(several);
    previous_->setEnabled(index_ > 0);
    next_->setEnabled(index_ + 1 < urls.size());
    if (!urls.isEmpty() && urls[index_] != url_) {
        url_ = urls[index_];
        image_ = {};
        failed_ = false;
        update();
        _load();
    }
}

bool PictureViewer::step(int delta) {
    const int to = index_ + delta;
    if (gallery_.isEmpty() || to < 0 || to >= gallery_.size()) {
        return false;
    }
    setGallery(gallery_, to);
    return true;
}

QToolButton *PictureViewer::_button(const QString &tip, const QString &glyph) {
    auto *b = new QToolButton(this);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(kButtonSide, kButtonSide);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QToolButton{border-radius:%1px;background:rgba(255,255,255,40);"
                       "color:white;font-size:18px;}"
                       "QToolButton:hover{background:rgba(255,255,255,80);}")
            .arg(kButtonSide / 2));
    buttons_.append(b);
    return b;
}

void PictureViewer::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    int x = width() - kButtonGap;
    for (int i = int(buttons_.size()) - 1; i >= 0; --i) {
        x -= kButtonSide;
        buttons_[i]->move(x, kButtonGap);
        x -= kButtonGap;
    }
    const int y = (height() - kButtonSide) / 2;
    previous_->move(kButtonGap, y);
    next_->move(width() - kButtonGap - kButtonSide, y);
}

void PictureViewer::_load() {
    QScreen *screen = this->screen();
    const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
    const QSize avail = screen ? screen->size() : size();
    // Decoded no larger than the screen can show, whatever the file holds.
    const int side = int(std::max(avail.width(), avail.height()) * dpr);
    QPointer<PictureViewer> self(this);
    auto task = [](QPointer<PictureViewer> view, QString url, int s) -> QCoro::Task<> {
        QImage img = co_await ImageCache::instance().load(url, s);
        // A gallery may have moved on to another picture meanwhile.
        if (view && view->url_ == url) {
            view->setImage(img);
        }
    };
    startDetached(task(self, url_, side), "[viewer] ");
}

void PictureViewer::setImage(const QImage &img) {
    image_ = img;
    failed_ = img.isNull();
    zoom_ = 1.0;
    pan_ = {};
    update();
    Q_EMIT imageReady();
}

qreal PictureViewer::_fitScale() const {
    if (image_.isNull()) {
        return 1.0;
    }
    const QSizeF area = QSizeF(size()) * 0.9;
    const qreal s = std::min(area.width() / image_.width(), area.height() / image_.height());
    return std::min(1.0, s);
}

QRectF PictureViewer::pictureRect() const {
    if (image_.isNull()) {
        return {};
    }
    const qreal s = _fitScale() * zoom_;
    const QSizeF sz(image_.width() * s, image_.height() * s);
    const QPointF c = QRectF(rect()).center() + pan_;
    return QRectF(c.x() - sz.width() / 2, c.y() - sz.height() / 2, sz.width(), sz.height());
}

void PictureViewer::zoomBy(qreal factor, const QPointF &around) {
    const qreal next = std::clamp(zoom_ * factor, kMinZoom, kMaxZoom);
    const qreal applied = next / zoom_;
    // Keeps the point under the pointer where it is.
    const QPointF c = QRectF(rect()).center() + pan_;
    pan_ += (c - around) * (applied - 1.0);
    zoom_ = next;
    update();
}

void PictureViewer::copyToClipboard() const {
    if (!image_.isNull()) {
        QApplication::clipboard()->setImage(image_);
    }
}

bool PictureViewer::saveTo(const QString &path) const {
    return !image_.isNull() && image_.save(path);
}

void PictureViewer::_save() {
    if (image_.isNull()) {
        return;
    }
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString name =
        QUrl(url_).fileName().isEmpty() ? QStringLiteral("图片.png") : QUrl(url_).fileName();
    auto *dlg =
        new QFileDialog(this, QStringLiteral("保存图片到本地"), dir + QLatin1Char('/') + name);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setAttribute(Qt::WA_DeleteOnClose, true);
    connect(dlg, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (saveTo(path)) {
            Notice::show(this, QStringLiteral("已保存"));
            Q_EMIT saved(path);
        } else {
            Notice::show(this, QStringLiteral("保存失败"));
        }
    });
    dlg->open();
}

void PictureViewer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), BubbleStyle::kViewerBackdrop);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!image_.isNull()) {
        p.drawImage(pictureRect(), image_);
    } else {
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter,
                   failed_ ? QStringLiteral("图片加载失败") : QStringLiteral("加载中..."));
    }
}

void PictureViewer::wheelEvent(QWheelEvent *event) {
    const int dy = event->angleDelta().y();
    if (dy != 0) {
        zoomBy(dy > 0 ? kWheelStep : 1.0 / kWheelStep, event->position());
    }
    event->accept();
}

void PictureViewer::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        dragged_ = false;
        pressPos_ = event->position();
        panAtPress_ = pan_;
    }
}

void PictureViewer::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_) {
        return;
    }
    const QPointF d = event->position() - pressPos_;
    if (dragged_ || d.manhattanLength() >= kDragPx) {
        dragged_ = true;
        pan_ = panAtPress_ + d;
        update();
    }
}

void PictureViewer::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    pressed_ = false;
    if (!dragged_ && pictureRect().contains(event->position())) {
        reject();
    }
}

void PictureViewer::keyPressEvent(QKeyEvent *event) {
    const QPointF c = QRectF(rect()).center();
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomBy(kWheelStep, c);
            break;
        case Qt::Key_Minus:
            zoomBy(1.0 / kWheelStep, c);
            break;
        case Qt::Key_Left:
            step(-1);
            break;
        case Qt::Key_Right:
            step(1);
            break;
        case Qt::Key_0:
            zoom_ = 1.0;
            pan_ = {};
            update();
            break;
        default:
            if (event->matches(QKeySequence::Copy)) {
                copyToClipboard();
                return;
            }
            QDialog::keyPressEvent(event);
    }
}
