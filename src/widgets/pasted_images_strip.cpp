#include "widgets/pasted_images_strip.h"

#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kBrokenRole = Qt::UserRole + 1;

QRect closeMarkIn(const QRect &cell) {
    const int s = AppTheme::composer.thumbnailClose;
    return {cell.right() - s - 2, cell.top() + 2, s, s};
}

class ThumbnailDelegate : public QStyledItemDelegate {
public:
    ThumbnailDelegate(PastedImagesStrip *strip, QObject *parent)
        : QStyledItemDelegate(parent), strip_(strip) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        const int t = AppTheme::composer.thumbnail;
        return {t + 4, t + 4};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &opt,
               const QModelIndex &index) const override {
        const QRect cell = opt.rect.adjusted(2, 2, -2, -2);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (index.data(kBrokenRole).toBool()) {
            p->fillRect(cell, AppTheme::composer.stripBackground);
            p->setPen(AppTheme::composer.brokenPicture);
            p->drawRect(cell.adjusted(0, 0, -1, -1));
            p->drawLine(cell.topLeft(), cell.bottomRight());
            p->drawLine(cell.topRight(), cell.bottomLeft());
        } else {
            const auto img = index.data(Qt::DecorationRole).value<QImage>();
            const QSize sz = img.size().scaled(cell.size(), Qt::KeepAspectRatio);
            const QRect target(cell.center() - QPoint(sz.width() / 2, sz.height() / 2), sz);
            p->drawImage(target, img);
        }
        const QRect x = closeMarkIn(opt.rect);
        p->setPen(Qt::NoPen);
        p->setBrush(AppTheme::noticeBackground);
        p->drawEllipse(x);
        p->setPen(QPen(AppTheme::noticeText, 1.5));
        p->drawLine(x.adjusted(5, 5, -5, -5).topLeft(), x.adjusted(5, 5, -5, -5).bottomRight());
        p->drawLine(x.adjusted(5, 5, -5, -5).topRight(), x.adjusted(5, 5, -5, -5).bottomLeft());
        p->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &opt,
                     const QModelIndex &index) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (closeMarkIn(opt.rect).contains(me->position().toPoint())) {
                Q_EMIT strip_->removeRequested(index.row());
                return true;
            }
        }
        return false;
    }

private:
    PastedImagesStrip *strip_;
};

}  // namespace

PastedImagesStrip::PastedImagesStrip(QWidget *parent)
    : QWidget(parent), model_(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("pastedImagesStrip"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppTheme::composer.stripBackground);
    setPalette(pal);
    auto *col = new QVBoxLayout(this);
    const int pad = AppTheme::composer.padding;
    col->setContentsMargins(pad, pad / 2, pad, pad / 2);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("🖼"), this);
    head->addWidget(icon);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("pastedCount"));
    head->addWidget(label_, 1);
    clear_ = new QPushButton(QStringLiteral("清空"), this);
    clear_->setObjectName(QStringLiteral("pastedClear"));
    clear_->setFlat(true);
    head->addWidget(clear_);
    col->addLayout(head);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("pastedThumbnails"));
    view_->setAccessibleName(QStringLiteral("待发图片"));
    view_->setViewMode(QListView::IconMode);
    view_->setFlow(QListView::LeftToRight);
    view_->setWrapping(false);
    view_->setMovement(QListView::Static);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFixedHeight(AppTheme::composer.thumbnail + 4 + 2 * view_->frameWidth() + 16);
    view_->setModel(model_);
    view_->setItemDelegate(new ThumbnailDelegate(this, view_));
    col->addWidget(view_);
    connect(clear_, &QPushButton::clicked, this, &PastedImagesStrip::clearRequested);
}

void PastedImagesStrip::setImages(const QList<QByteArray> &images) {
    model_->clear();
    const int t = AppTheme::composer.thumbnail;
    for (const QByteArray &bytes : images) {
        auto *item = new QStandardItem;
        QImage img;
        const bool ok = img.loadFromData(bytes);
        item->setData(!ok, kBrokenRole);
        if (ok) {
            item->setData(img.scaled(t, t, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                          Qt::DecorationRole);
        }
        item->setData(QStringLiteral("图片"), Qt::AccessibleTextRole);
        model_->appendRow(item);
    }
    label_->setText(countText());
}

int PastedImagesStrip::count() const {
    return model_->rowCount();
}

QString PastedImagesStrip::countText() const {
    return QString::number(count()) +
           QStringLiteral(" 张待发图片 · 输入文字作为附言,按 Enter 发送");
}

bool PastedImagesStrip::isBroken(int index) const {
    return model_->index(index, 0).data(kBrokenRole).toBool();
}

QRect PastedImagesStrip::closeRect(int index) const {
    return closeMarkIn(view_->visualRect(model_->index(index, 0)));
}
