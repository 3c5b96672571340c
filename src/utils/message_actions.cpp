#include "utils/message_actions.h"

#include <QDateTime>
#include <QJsonValue>
#include <QTimeZone>

namespace MessageActions {

bool isMine(const Message &m, const QString &myId) {
    return !myId.isEmpty() && m.fromUser == myId;
}

bool recallable(const Message &m, const QString &myId, qint64 nowMs) {
    return isMine(m, myId) && nowMs - m.createdAt < kRecallWindowMs;
}

QList<MenuItem> menuFor(const Message &m, const MenuContext &ctx) {
    QList<MenuItem> items;
    if (m.recalled || m.kind == QLatin1String("system")) {
        return items;
    }
    const bool mine = isMine(m, ctx.myId);
    const bool hasPicture =
        m.kind == QLatin1String("image") && !m.mediaUrl.value_or(QString()).isEmpty();
    if (m.kind == QLatin1String("text")) {
        items.append({QStringLiteral("copy"), QStringLiteral("复制")});
    }
    if (hasPicture) {
        items.append({QStringLiteral("copy_image"), QStringLiteral("复制图片")});
        items.append({QStringLiteral("save_image"), QStringLiteral("保存图片")});
    }
    items.append({QStringLiteral("quote"), QStringLiteral("引用")});
    if (m.kind != QLatin1String("voice")) {
        items.append({QStringLiteral("forward"), QStringLiteral("转发")});
    }
    items.append({QStringLiteral("multiselect"), QStringLiteral("多选")});
    if (recallable(m, ctx.myId, ctx.nowMs)) {
        items.append({QStringLiteral("recall"), QStringLiteral("撤回")});
    }
    if (ctx.isGroup && (mine || ctx.myRole >= 1)) {
        items.append({QStringLiteral("admin_delete"), QStringLiteral("删除消息"), true});
    }
    items.append({QStringLiteral("delete"), QStringLiteral("删除（仅自己）")});
    if (mine && !ctx.isGroup) {
        items.append({QStringLiteral("delete_both"), QStringLiteral("删除（双方）"), true});
    }
    return items;
}

QStringList menuValues(const Message &m, const MenuContext &ctx) {
    QStringList out;
    for (const MenuItem &i : menuFor(m, ctx)) {
        out << i.value;
    }
    return out;
}

bool forwardable(const Message &m, bool withVoice) {
    // A recalled message is not passed on: its sender took it back.
    return !m.recalled && m.kind != QLatin1String("system") &&
           (withVoice || m.kind != QLatin1String("voice"));
}

QString forwardSummary(int sent, int failed, int targets) {
    if (failed > 0) {
        return QStringLiteral("转发完成：成功 ") + QString::number(sent) +
               QStringLiteral(" 条，失败 ") + QString::number(failed) + QStringLiteral(" 条");
    }
    if (targets == 1) {
        return QStringLiteral("已转发");
    }
    return QStringLiteral("已转发给 ") + QString::number(targets) + QStringLiteral(" 个会话");
}

bool confirmed(const Message &m) {
    return !m.id.isEmpty() && !m.id.startsWith(QLatin1String("tmp_"));
}

QList<MenuItem> phoneMenuFor(const Message &m, const MenuContext &ctx) {
    QList<MenuItem> items;
    if (m.recalled || m.kind == QLatin1String("system")) {
        return items;
    }
    const bool mine = isMine(m, ctx.myId);
    const bool done = confirmed(m);
    if (done) {
        items.append({QStringLiteral("multiselect"), QStringLiteral("多选")});
    }
    if (m.kind == QLatin1String("text")) {
        items.append({QStringLiteral("copy"), QStringLiteral("复制")});
    }
    if (m.kind == QLatin1String("image")) {
        // Without an address the save says so ("图片地址无效").
        items.append({QStringLiteral("save_image"), QStringLiteral("保存图片")});
    }
    items.append({QStringLiteral("forward"), QStringLiteral("转发")});
    items.append({QStringLiteral("quote"), QStringLiteral("回复")});
    if (mine && ctx.isGroup && done) {
        QString text = QStringLiteral("查看已读");
        if (m.readCount >= 1) {
            text += QStringLiteral("（") + QString::number(m.readCount) + QStringLiteral(" 人）");
        }
        items.append({QStringLiteral("readers"), text});
    }
    // The server knows a message only once it has confirmed it: recalling or
    // deleting a pending one would only fail.
    if (done && recallable(m, ctx.myId, ctx.nowMs)) {
        items.append({QStringLiteral("recall"), QStringLiteral("撤回")});
    }
    if (done) {
        items.append({QStringLiteral("delete"), QStringLiteral("删除（仅自己）")});
        if (mine && !ctx.isGroup) {
            items.append({QStringLiteral("delete_both"), QStringLiteral("删除（双方）")});
        }
        if (ctx.isGroup && (mine || ctx.myRole >= 1)) {
            items.append({QStringLiteral("admin_delete"), QStringLiteral("删除消息"), true,
                          QStringLiteral("所有群成员不可见")});
        }
    }
    items.append({QStringLiteral("favorite"), QStringLiteral("收藏")});
    items.append({QStringLiteral("cancel"), QStringLiteral("取消")});
    return items;
}

QStringList phoneMenuValues(const Message &m, const MenuContext &ctx) {
    QStringList out;
    for (const MenuItem &i : phoneMenuFor(m, ctx)) {
        out << i.value;
    }
    return out;
}

QString phoneQuoteLine(const Message &m) {
    QString content = m.content.value_or(QString()).simplified();
    if (m.kind == QLatin1String("image")) {
        return QStringLiteral("[图片]");
    }
    if (m.kind == QLatin1String("voice")) {
        return QStringLiteral("[语音]");
    }
    if (m.kind == QLatin1String("video")) {
        return QStringLiteral("[视频]");
    }
    if (m.kind == QLatin1String("file")) {
        return QStringLiteral("[文件] ") + content;
    }
    if (m.kind == QLatin1String("card")) {
        return QStringLiteral("[名片] ") + content;
    }
    return content;
}

QString previewOf(const Message &m) {
    return m.previewText();
}

QString quoteLine(const Message &m) {
    if (m.kind == QLatin1String("text")) {
        return m.content.value_or(QString()).simplified();
    }
    if (m.kind == QLatin1String("image")) {
        return QStringLiteral("[图片]");
    }
    if (m.kind == QLatin1String("voice")) {
        return QStringLiteral("[语音]");
    }
    return QStringLiteral("[文件]");
}

QString readAtText(const QJsonValue &readAt, const QDateTime &now) {
    qint64 ms = 0;
    if (readAt.isDouble()) {
        ms = qint64(readAt.toDouble());
    } else if (readAt.isString()) {
        bool ok = false;
        ms = readAt.toString().trimmed().toLongLong(&ok);
        if (!ok) {
            ms = 0;
        }
    }
    if (ms <= 0) {
        return {};
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, now.timeZone());
    if (at.date() == now.date()) {
        return at.toString(QStringLiteral("HH:mm"));
    }
    return QString::number(at.date().month()) + QLatin1Char('/') + QString::number(at.date().day());
}

}  // namespace MessageActions
