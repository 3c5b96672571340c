#pragma once

#include "models/moment_record.h"

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class UploadControl;

// A moment being written: its text, up to nine pictures or one video, and who
// may see it; publishing uploads the files one after another (with progress
// over all of them and a cancel) and then posts the moment. Shared by the
// desktop publish dialog and the phone composer.
class MomentComposerState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 9;

    explicit MomentComposerState(QObject *parent = nullptr);
    ~MomentComposerState() override;

    QString text() const { return text_; }
    void setText(const QString &text);
    const QStringList &images() const { return images_; }
    QString video() const { return video_; }
    int visibility() const { return visibility_; }
    void setVisibility(int visibility);
    bool posting() const { return posting_; }
    // 0 to 1 over the bytes of every file; 1 while the moment itself is posted.
    double progress() const { return progress_; }
    // Uploads can be called off; the final post cannot.
    bool canCancel() const { return posting_ && uploading_; }

    // Each returns the notice to show when it refused something, else empty.
    QString addImages(const QStringList &paths);
    QString addImage(const QImage &picture);  // pasted: kept in a private folder
    QString setVideo(const QString &path);
    // Files as dropped or pasted: pictures, or one video.
    QString addFiles(const QStringList &paths);
    void removeImage(int index);
    void clearVideo();

    static bool isPicture(const QString &path);
    static bool isVideo(const QString &path);

    // The moment as the server stored it; none when refused, failed or
    // cancelled (reported through `failed` or `cancelled`).
    QCoro::Task<std::optional<MomentRecord>> publish();
    void cancel();

Q_SIGNALS:
    void changed();
    void progressChanged(double progress);
    void published(const MomentRecord &moment);
    void failed(const QString &notice);
    void cancelled();

private:
    void _setPosting(bool posting, bool uploading);

    QString text_;
    QStringList images_;
    QString video_;
    int visibility_ = 0;
    bool posting_ = false;
    bool uploading_ = false;
    bool cancelRequested_ = false;
    double progress_ = 0;
    QPointer<UploadControl> control_;
    std::unique_ptr<QTemporaryDir> pasted_;
    int pastedCount_ = 0;
};
