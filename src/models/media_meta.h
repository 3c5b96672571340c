#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What a media message says about its file ("media_meta"): the file's name
// and size, a picture's pixel size, a voice's length. Every number is
// range-checked here, before a screen computes with it.
class MediaMeta {
public:
    // Larger sides are not believed: a bubble computes with these.
    static constexpr qint64 kMaxSide = 1 << 24;

    MediaMeta() = default;
    explicit MediaMeta(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }

    // The meta a file or picture is sent with.
    static MediaMeta forFile(const QString &name, qint64 size);

    QString name() const;
    // Who sent it, as some servers put it in the meta; empty when absent.
    QString senderName() const;
    QString senderAvatar() const;
    // Bytes; absent when not a number from 0 up.
    std::optional<qint64> size() const;
    // A number or a text of digits from 1 to kMaxSide; absent otherwise.
    std::optional<qint64> width() const;
    std::optional<qint64> height() const;
    // A voice's length in whole seconds, rounded down, from a number or a
    // text; 0 when absent, not positive or not a number; at most 1,000,000.
    int durationSeconds() const;

private:
    QJsonObject o_;
};
