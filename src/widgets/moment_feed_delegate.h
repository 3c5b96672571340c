#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <memory>

class MomentCardLayout;
class QAbstractItemView;

// Paints one moment card of MomentFeedModel from its cached MomentCardLayout:
// avatar, name, text, pictures (through the shared image cache, at the size
// shown), the video's poster, footer and the likes and comments box. The
// pictures of rows far from the screen are let go (keepPicturesOf).
class MomentFeedDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MomentFeedDelegate(QAbstractItemView *view);
    ~MomentFeedDelegate() override;

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The layout of a row at the view's width (built when missing or stale).
    const MomentCardLayout *layoutFor(const QModelIndex &index) const;
    // Drops held pictures and video posters of rows outside [first, last].
    void keepPicturesOf(int first, int last);
    int picturesHeld() const { return int(pixmaps_.size()); }
    // Whether a picture of the row is held ready to paint.
    bool holdsPicturesOf(int row) const;
    // The first frame of a video, painted under its play symbol (kept at the
    // size shown).
    void setPoster(const QString &videoUrl, const QImage &poster);
    bool hasPoster(const QString &videoUrl) const { return posters_.contains(videoUrl); }

Q_SIGNALS:
    // A video came into view without its poster.
    void posterWanted(const QString &videoUrl) const;

private:
    struct Cached {
        quint64 revision = 0;
        int width = 0;
        std::shared_ptr<MomentCardLayout> layout;
    };
    struct Held {
        QPixmap pixmap;
        int row = 0;
    };
    int _width() const;
    // The picture cropped into `rect` with rounded corners; null while it loads.
    QPixmap _picture(const QString &url, const QSize &size, int radius, int row, qreal dpr) const;
    void _request(const QString &url, int side) const;

    QPointer<QAbstractItemView> view_;
    mutable QHash<QString, Cached> layouts_;
    mutable QHash<QString, Held> pixmaps_;
    mutable QSet<QString> requested_;
    mutable QHash<QString, Held> posters_;
    mutable QHash<QString, int> posterRows_;  // the row that asked for a poster on its way
};
