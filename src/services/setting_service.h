#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QString>

// The user's account settings, kept on the server and read whole. Every
// failure is the REST client's ApiException.
class SettingService {
public:
    // GET /settings; an answer that is not an object gives an empty object.
    static QCoro::Task<QJsonObject> get();
    // PATCH /settings with only the keys that change.
    static QCoro::Task<> update(QJsonObject changes);
    // GET /qrcode/me; an answer that is not an object gives an empty object.
    static QCoro::Task<QJsonObject> myQRCode();

    // A switch's value: absent, the default; a boolean, itself; anything
    // else, whether its text is "true" (so "false", 0 and 1 are all off).
    static bool flag(const QJsonObject &settings, const QString &key, bool defaultValue);
};
