#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QStringList>

class UploadControl;

// The user's own stickers: the URLs the upload service returned, newest
// first, without duplicates, in the preferences store (kept across
// sign-outs, not per user).
class StickerService {
public:
    static inline const QString kKey = QStringLiteral("custom_stickers_v1");

    static QCoro::Task<QStringList> list();
    // Puts the URL at the front unless it is already listed.
    static QCoro::Task<> add(QString url);
    // Removes the first equal entry, if any.
    static QCoro::Task<> remove(QString url);
    // Uploads a picture as "image" and adds its URL. Completes with the URL,
    // empty (nothing added) when the upload answered without one; upload
    // failures are the REST client's ApiException.
    static QCoro::Task<QString> addFromFile(QString filePath,
                                            QPointer<UploadControl> control = nullptr);
};
