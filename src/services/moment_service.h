#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Moments: the feed, a user's posts, publishing, likes and comments. Holds no
// state; records are the server's objects as received. Every failure but
// hasNew()'s is the REST client's ApiException.
class MomentService {
public:
    enum Visibility { everyone = 0, friendsOnly = 1 };

    // An attachment to publish: {"type": "image"|"video", "url": uploaded URL}.
    static QJsonObject mediaEntry(const QString &type, const QString &url);

    // `beforeMs` in epoch milliseconds; the server takes whole seconds.
    static QCoro::Task<QList<QJsonObject>> feed(std::optional<qint64> beforeMs = std::nullopt);
    // One numbered page of the feed; the answer holds the list under "moments".
    static QCoro::Task<QList<QJsonObject>> feedPage(int page, int pageSize);
    static QCoro::Task<QList<QJsonObject>> userMoments(QString userId);
    // Content is sent only when given, media only when not empty.
    static QCoro::Task<QJsonObject> publish(std::optional<QString> content,
                                            QList<QJsonObject> media = {},
                                            int visibility = everyone);
    static QCoro::Task<> del(QString momentId);
    static QCoro::Task<> like(QString momentId);
    static QCoro::Task<> unlike(QString momentId);
    static QCoro::Task<> comment(QString momentId, QString content);
    static QCoro::Task<> deleteComment(QString momentId, QString commentId);
    // Whether friends posted since `since`; false on any failure.
    static QCoro::Task<bool> hasNew(qint64 since);
};
