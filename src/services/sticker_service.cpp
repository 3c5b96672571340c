#include "services/sticker_service.h"

#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/upload_service.h"

namespace {

QStringList readList() {
    return Preferences::store().value(StickerService::kKey).toStringList();
}

void writeList(const QStringList &urls) {
    Preferences::store().setValue(StickerService::kKey, urls);
    Preferences::flush();
}

}  // namespace

QCoro::Task<QStringList> StickerService::list() {
    co_return readList();
}

QCoro::Task<> StickerService::add(QString url) {
    QStringList urls = readList();
    if (urls.contains(url)) {
        co_return;
    }
    urls.prepend(url);
    writeList(urls);
}

QCoro::Task<> StickerService::remove(QString url) {
    QStringList urls = readList();
    urls.removeOne(url);
    writeList(urls);
    co_return;
}

QCoro::Task<QString> StickerService::addFromFile(QString filePath,
                                                 QPointer<UploadControl> control) {
    QString kind = QStringLiteral("image");
    const QString url =
        co_await UploadService::upload(std::move(kind), std::move(filePath), std::move(control));
    if (!url.isEmpty()) {
        co_await add(url);
    }
    co_return url;
}
