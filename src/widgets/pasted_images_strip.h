#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;

// Pictures pasted into the composer and waiting for Enter: the count line with
// "清空", and a row of thumbnails, each with a small close mark.
class PastedImagesStrip : public QWidget {
    Q_OBJECT
public:
    explicit PastedImagesStrip(QWidget *parent = nullptr);

    void setImages(const QList<QByteArray> &images);
    int count() const;
    QString countText() const;
    QListView *thumbnails() const { return view_; }
    // Thumbnail that could not be decoded (shows the broken-picture mark).
    bool isBroken(int index) const;
    // The close mark of thumbnail `index`, in the thumbnails' viewport.
    QRect closeRect(int index) const;

Q_SIGNALS:
    void clearRequested();
    void removeRequested(int index);

private:
    QLabel *label_;
    QPushButton *clear_;
    QListView *view_;
    QStandardItemModel *model_;
};
