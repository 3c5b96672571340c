#include "utils/phone_bubble.h"

#include "models/quote_record.h"
#include "utils/message_actions.h"

#include <algorithm>

namespace PhoneBubble {

int voiceWidth(int seconds) {
    const qint64 want = kVoiceMinWidth + qint64(kVoicePerSecond) * std::max(0, seconds);
    return int(std::clamp<qint64>(want, kVoiceMinWidth, kVoiceMaxWidth));
}

QString voiceLabel(int seconds, int playingSecond) {
    QString total = QString::number(std::max(0, seconds)) + QLatin1Char('"');
    if (playingSecond < 0) {
        return total;
    }
    return QString::number(std::min(playingSecond, std::max(0, seconds))) +
           QStringLiteral("\" / ") + total;
}

Status statusOf(const Message &m, bool mine, bool isGroup) {
    if (!mine) {
        return {};
    }
    if (m.status == Message::Sending) {
        return {Status::Kind::Sending, {}};
    }
    if (m.status == Message::Failed) {
        return {Status::Kind::Failed, QStringLiteral("点击重试")};
    }
    if (isGroup) {
        if (m.readCount >= 1) {
            return {Status::Kind::Read, QString::number(m.readCount) + QStringLiteral(" 人已读")};
        }
        return {};
    }
    return m.readByPeer ? Status{Status::Kind::Read, QStringLiteral("已读")}
                        : Status{Status::Kind::Unread, QStringLiteral("未读")};
}

QString recalledText(bool mine, const QString &senderName) {
    if (mine) {
        return QStringLiteral("你撤回了一条消息");
    }
    const QString name = senderName.trimmed();
    return (name.isEmpty() ? QStringLiteral("对方") : name) + QStringLiteral("撤回了一条消息");
}

QuoteLines quoteLines(const QJsonObject &replyTo) {
    const QuoteRecord quote(replyTo);
    QString name = quote.senderName();
    if (name.isEmpty()) {
        name = quote.fromNickname();
    }
    Message m;
    m.kind = quote.kind();
    m.content = quote.content();
    return {name, MessageActions::phoneQuoteLine(m)};
}

}  // namespace PhoneBubble
