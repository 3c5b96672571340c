#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QString>
#include <optional>

// A newer desktop build the server offers.
struct UpdateOffer {
    int latestBuild = 0;
    int minBuild = 0;
    QString url;  // http(s) only
    QString latestName;
    QString notes;
    bool forced = false;  // the running build is below minBuild
    QString currentVersion;
    int currentBuild = 0;

    // "发现新版本 " + name, or "发现新版本".
    QString title() const;
    // The notes, the forced line and the current version, a blank line apart.
    QString text() const;
};

// Asks the server once per run whether a newer desktop build exists
// (GET "/app/version", entry "windows"). Any failure ends the check silently.
class UpdateChecker {
public:
    // The offer to show, if any; only the first call in a process asks.
    static QCoro::Task<std::optional<UpdateOffer>> check();
    // The rules without the request: what `answer` offers to `currentBuild`.
    static std::optional<UpdateOffer> offerFrom(const QJsonValue &answer, int currentBuild,
                                                const QString &currentVersion);
    // "暂不更新": this build is not offered again.
    static void postpone(int latestBuild);

    static inline const QString kSkipKey = QStringLiteral("skip_update_build_windows");
    static int asInt(const QJsonValue &v);

    static bool hasRun();
    static void resetForTests();
};
