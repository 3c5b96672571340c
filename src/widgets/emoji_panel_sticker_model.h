#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

// The user's stickers in list order followed by the add cell. Pictures are
// handed in as they load; until then a cell is loading, and a picture that
// cannot be loaded leaves the cell marked broken (still sendable, removable).
class EmojiPanelStickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // Kind
        UrlRole,                      // the stored (unresolved) URL
        StateRole,                    // ImageState
        UploadingRole,                // the add cell while a picture uploads
    };
    enum class Kind { sticker, add };
    enum class ImageState { loading, ready, broken };

    explicit EmojiPanelStickerModel(QObject *parent = nullptr);

    void setStickers(const QStringList &urls);
    const QStringList &stickers() const { return urls_; }
    // A null image marks the sticker broken.
    void setImage(const QString &url, const QImage &image);
    void setUploading(bool uploading);
    bool isUploading() const { return uploading_; }
    bool isAddCell(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList urls_;
    QHash<QString, QImage> images_;
    QSet<QString> broken_;
    bool uploading_ = false;
};
