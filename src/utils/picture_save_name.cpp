#include "utils/picture_save_name.h"

#include "utils/safe_file_name.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace PictureSaveName {

namespace {

const QString kPrefix = QStringLiteral("汀语图片");
const QString kDefaultExtension = QStringLiteral("jpg");
// A chat name longer than this would push the time out of view in a file list.
constexpr qsizetype kMaxChatNameLength = 40;

QString extensionOf(const QString &url) {
    static const QStringList known{QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                   QStringLiteral("png"),  QStringLiteral("gif"),
                                   QStringLiteral("webp"), QStringLiteral("bmp")};
    const QString path = QUrl(url).path();
    const QString ext = QFileInfo(path).suffix().toLower();
    return known.contains(ext) ? ext : kDefaultExtension;
}

}  // namespace

QString forPicture(const QString &chatName, const QString &url, const QDateTime &at) {
    QString chat = SafeFileName::sanitize(chatName.simplified(), QString());
    chat.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (chat.size() > kMaxChatNameLength) {
        chat.truncate(kMaxChatNameLength);
        if (chat.back().isHighSurrogate()) {
            chat.chop(1);
        }
    }
    QString name = kPrefix;
    if (!chat.isEmpty()) {
        name += QLatin1Char('_') + chat;
    }
    name += QLatin1Char('_') + at.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return SafeFileName::sanitize(name + QLatin1Char('.') + extensionOf(url),
                                  kPrefix + QStringLiteral(".jpg"));
}

QString firstUsableFolder(const QStringList &candidates) {
    for (const QString &dir : candidates) {
        const QFileInfo info(dir);
        if (!dir.isEmpty() && info.isDir() && info.isWritable()) {
            return QDir::cleanPath(dir);
        }
    }
    return candidates.isEmpty() ? QString() : candidates.constLast();
}

QString folder() {
    return firstUsableFolder({QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                              QDir::homePath()});
}

QString proposedPath(const QString &chatName, const QString &url, const QDateTime &at) {
    return folder() + QLatin1Char('/') + forPicture(chatName, url, at);
}

}  // namespace PictureSaveName
