#pragma once

// The one place where server JSON is read leniently. A value of the wrong
// type never throws; each reader falls back as documented here, and every
// record, service and screen reads through these.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace json {

// Text form of a value: a string as is, an integer without a fraction, other
// numbers in their shortest form, booleans as "true"/"false", null and
// absent as empty text, arrays and objects as compact JSON.
QString text(const QJsonValue &v);

// Text form when the key is present and not null, else nullopt.
std::optional<QString> optText(const QJsonObject &o, QStringView key);

// Text form when present and its text is non-empty, else nullopt.
std::optional<QString> nonEmptyText(const QJsonObject &o, QStringView key);

// A name shown in the UI (a nickname, a remark, a group or file name): the
// text form without invisible format and control characters
// (DisplayText::plain), so no name can reorder what is drawn around it.
QString name(const QJsonValue &v);

// Such a name when present and not empty once cleaned, else nullopt.
std::optional<QString> nonEmptyName(const QJsonObject &o, QStringView key);

// True when the value is an integral number (no fraction), as JSON gives no
// separate integer type.
bool isInteger(const QJsonValue &v);

// Integer from a number (a fraction is truncated) or from a text of digits;
// `fallback` for anything else.
qint64 integer(const QJsonValue &v, qint64 fallback = 0);

// Like integer(), but nullopt for what does not give a number.
std::optional<qint64> optInteger(const QJsonValue &v);

// True for the boolean true or the number 1; everything else is false.
bool truthy(const QJsonValue &v);

// Epoch milliseconds from an ISO 8601 date-time text, nullopt if it is not one.
std::optional<qint64> isoToMs(const QString &s);

// The instants a record holds, in epoch milliseconds: from 1970-01-01 up to
// the last millisecond of 9999 (UTC). Every time read from outside is held to
// this range, so date arithmetic and display never overflow.
inline constexpr qint64 kMaxTimeMs = 253'402'300'799'999LL;

// `ms` held to [0, kMaxTimeMs].
qint64 clampTimeMs(qint64 ms);

// A timestamp value in epoch milliseconds: absent/null stays absent; numbers
// are taken (a fraction truncated); texts of digits are taken, ISO 8601 texts
// give their instant, other texts are absent. A taken number up to
// 999,999,999,999 is seconds and is multiplied by 1000. The result is held
// to [0, kMaxTimeMs].
std::optional<qint64> tsMs(const QJsonValue &v);

// Seconds-or-milliseconds normalisation used by tsMs for a number already
// taken, held to [0, kMaxTimeMs].
qint64 secondsToMs(qint64 n);

// A time already in milliseconds (no seconds rule), as integer() reads it,
// held to [0, kMaxTimeMs]; `fallback` when it gives no number.
qint64 msTime(const QJsonValue &v, qint64 fallback = 0);

// The largest count (unread, read receipts, members) a record holds.
inline constexpr qint64 kMaxCount = 999'999'999LL;

// A count as integer() reads it, held to [0, kMaxCount]; 0 when it gives no number.
qint64 count(const QJsonValue &v);

// Parses a JSON document from bytes; a non-object gives an empty object.
QJsonObject parseObject(const QByteArray &bytes, bool *ok = nullptr);

// Compact JSON text of an object.
QByteArray compact(const QJsonObject &o);

}  // namespace json
