#pragma once

#include <QJsonObject>
#include <QString>

// How a friend record (the server's JSON object, as received) is named and
// found in pickers and lists.

// The friend's "remark" when present and not empty, else "nickname", else "".
QString friendDisplayName(const QJsonObject &friendRecord);

// The picker's search test: pinyin-aware on remark and nickname, plain
// substring on "xid" and "phone". An empty query matches every friend.
bool friendMatches(const QJsonObject &friendRecord, const QString &query);

// The contacts panel's search test: pinyin-aware on remark and nickname only
// (the 汀语号 and phone are not searched there). An empty query matches.
bool friendNameMatches(const QJsonObject &friendRecord, const QString &query);
