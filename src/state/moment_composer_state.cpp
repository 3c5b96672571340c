#include "state/moment_composer_state.h"

#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/moment_service.h"
#include "services/upload_service.h"

#include <QFileInfo>
#include <QImageReader>
#include <exception>

namespace {

const QString kMixed = QStringLiteral("视频与图片不能同时发布");
const QString kTooMany = QStringLiteral("最多选择 9 张图片");
const QString kNotPicture = QStringLiteral("只能添加图片或视频");

}  // namespace

MomentComposerState::MomentComposerState(QObject *parent) : QObject(parent) {}

MomentComposerState::~MomentComposerState() {
    if (control_) {
        control_->cancel();
    }
}

void MomentComposerState::setText(const QString &text) {
    if (text != text_) {
        text_ = text;
        Q_EMIT changed();
    }
}

void MomentComposerState::setVisibility(int visibility) {
    const int v = visibility == MomentService::friendsOnly ? MomentService::friendsOnly
                                                           : MomentService::everyone;
    if (v != visibility_) {
        visibility_ = v;
        Q_EMIT changed();
    }
}

bool MomentComposerState::isPicture(const QString &path) {
    QImageReader reader(path);
    return QFileInfo(path).isFile() && reader.canRead();
}

bool MomentComposerState::isVideo(const QString &path) {
    static const QStringList kSuffixes{QStringLiteral("mp4"), QStringLiteral("mov"),
                                       QStringLiteral("m4v"), QStringLiteral("webm"),
                                       QStringLiteral("mkv"), QStringLiteral("avi")};
    const QFileInfo info(path);
    return info.isFile() && kSuffixes.contains(info.suffix().toLower());
}

QString MomentComposerState::addImages(const QStringList &paths) {
    if (posting_ || paths.isEmpty()) {
        return {};
    }
    if (!video_.isEmpty()) {
        return kMixed;
    }
    QString notice;
    bool added = false;
    for (const QString &path : paths) {
        if (images_.size() >= kMaxImages) {
            notice = kTooMany;
            break;
        }
        if (!isPicture(path)) {
            notice = kNotPicture;
            continue;
        }
        images_.append(path);
        added = true;
    }
    if (added) {
        Q_EMIT changed();
    }
    return notice;
}

QString MomentComposerState::addImage(const QImage &picture) {
    if (picture.isNull() || posting_) {
        return {};
    }
    if (!video_.isEmpty()) {
        return kMixed;
    }
    if (images_.size() >= kMaxImages) {
        return kTooMany;
    }
    if (!pasted_) {
        pasted_ = std::make_unique<QTemporaryDir>();
    }
    const QString path = pasted_->filePath(QStringLiteral("pasted-%1.png").arg(++pastedCount_));
    if (!pasted_->isValid() || !picture.save(path, "PNG")) {
        return QStringLiteral("图片无法保存");
    }
    images_.append(path);
    Q_EMIT changed();
    return {};
}

QString MomentComposerState::setVideo(const QString &path) {
    if (posting_) {
        return {};
    }
    if (!images_.isEmpty()) {
        return kMixed;
    }
    if (!isVideo(path)) {
        return QStringLiteral("选择视频失败：不支持的视频格式");
    }
    video_ = path;
    Q_EMIT changed();
    return {};
}

QString MomentComposerState::addFiles(const QStringList &paths) {
    QStringList pictures;
    QStringList videos;
    for (const QString &p : paths) {
        if (isVideo(p)) {
            videos.append(p);
        } else {
            pictures.append(p);
        }
    }
    if (!videos.isEmpty() && (!pictures.isEmpty() || videos.size() > 1)) {
        return videos.size() > 1 ? QStringLiteral("只能发布 1 个视频") : kMixed;
    }
    return videos.isEmpty() ? addImages(pictures) : setVideo(videos.first());
}

void MomentComposerState::removeImage(int index) {
    if (!posting_ && index >= 0 && index < images_.size()) {
        images_.removeAt(index);
        Q_EMIT changed();
    }
}

void MomentComposerState::clearVideo() {
    if (!posting_ && !video_.isEmpty()) {
        video_.clear();
        Q_EMIT changed();
    }
}

void MomentComposerState::_setPosting(bool posting, bool uploading) {
    posting_ = posting;
    uploading_ = uploading;
    Q_EMIT changed();
}

void MomentComposerState::cancel() {
    if (canCancel()) {
        cancelRequested_ = true;
        if (control_) {
            control_->cancel();
        }
    }
}

QCoro::Task<std::optional<MomentRecord>> MomentComposerState::publish() {
    if (posting_) {
        co_return std::nullopt;
    }
    const QString content = text_.trimmed();
    if (content.isEmpty() && images_.isEmpty() && video_.isEmpty()) {
        Q_EMIT failed(QStringLiteral("请输入内容或选择图片/视频"));
        co_return std::nullopt;
    }
    QPointer<MomentComposerState> self(this);
    struct File {
        QString kind;
        QString path;
        qint64 size;
    };
    QList<File> files;
    qint64 total = 0;
    for (const QString &p : images_) {
        files.append({QStringLiteral("image"), p, std::max<qint64>(1, QFileInfo(p).size())});
    }
    if (!video_.isEmpty()) {
        files.append(
            {QStringLiteral("video"), video_, std::max<qint64>(1, QFileInfo(video_).size())});
    }
    for (const File &f : files) {
        total += f.size;
    }
    cancelRequested_ = false;
    progress_ = 0;
    Q_EMIT progressChanged(progress_);
    _setPosting(true, !files.isEmpty());

    QList<QJsonObject> media;
    qint64 done = 0;
    try {
        for (const File &f : files) {
            auto *control = new UploadControl(this);
            control_ = control;
            const qint64 base = done;
            const qint64 size = f.size;
            connect(control, &UploadControl::progress, this,
                    [this, base, size, total](qint64 sent, qint64 of) {
                        if (of <= 0) {
                            return;  // the reply's closing report carries no figures
                        }
                        const qint64 part = std::min(size, sent * size / of);
                        const double now = double(base + part) / double(total);
                        if (now > progress_) {
                            progress_ = now;
                            Q_EMIT progressChanged(progress_);
                        }
                    });
            QString kind = f.kind;
            QString path = f.path;
            QPointer<UploadControl> ctl(control);
            const QString url =
                co_await UploadService::upload(std::move(kind), std::move(path), std::move(ctl));
            if (!self) {
                co_return std::nullopt;
            }
            control->deleteLater();
            if (cancelRequested_) {
                throw ApiException(-1, QStringLiteral("已取消"));
            }
            done += f.size;
            progress_ = double(done) / double(total);
            Q_EMIT progressChanged(progress_);
            if (!url.isEmpty()) {
                media.append(MomentService::mediaEntry(f.kind, url));
            }
        }
        if (self && posting_) {
            _setPosting(true, false);
        }
        std::optional<QString> text;
        if (!content.isEmpty()) {
            text = content;
        }
        int vis = visibility_;
        QJsonObject stored =
            co_await MomentService::publish(std::move(text), std::move(media), vis);
        if (!self) {
            co_return std::nullopt;
        }
        MomentRecord moment(std::move(stored));
        progress_ = 1;
        Q_EMIT progressChanged(progress_);
        text_.clear();
        images_.clear();
        video_.clear();
        _setPosting(false, false);
        Q_EMIT published(moment);
        co_return moment;
    } catch (const std::exception &e) {
        if (!self) {
            co_return std::nullopt;
        }
        const bool wasCancelled = std::exchange(cancelRequested_, false);
        _setPosting(false, false);
        progress_ = 0;
        Q_EMIT progressChanged(progress_);
        if (wasCancelled) {
            Q_EMIT cancelled();
        } else {
            Q_EMIT failed(QStringLiteral("发布失败: ") + ApiException::textOf(e));
        }
    }
    co_return std::nullopt;
}
