#pragma once

#include "models/message.h"

#include <QJsonObject>
#include <QString>

// What the phone chat writes in and around a bubble, free of widgets so that
// every rule can be checked with plain values.
namespace PhoneBubble {

inline constexpr int kVoiceMinWidth = 80;
inline constexpr int kVoiceMaxWidth = 220;
inline constexpr int kVoicePerSecond = 4;

// A voice clip's bubble grows with its length, within bounds.
int voiceWidth(int seconds);
// `3"`, also for 0; while playing the second reached first: `1" / 3"`.
// `playingSecond` below 0: not playing.
QString voiceLabel(int seconds, int playingSecond = -1);

// The line under a message of mine.
struct Status {
    enum class Kind { None, Sending, Failed, Read, Unread };
    Kind kind = Kind::None;
    QString text;  // "点击重试", "2 人已读", "已读", "未读"; empty for None and Sending

    bool operator==(const Status &) const = default;
};
Status statusOf(const Message &m, bool mine, bool isGroup);

// The line a recalled message leaves behind.
QString recalledText(bool mine, const QString &senderName);

// The quote block: who wrote the quoted message (may be empty) and its text.
struct QuoteLines {
    QString name;
    QString text;

    bool operator==(const QuoteLines &) const = default;
};
QuoteLines quoteLines(const QJsonObject &replyTo);

}  // namespace PhoneBubble
