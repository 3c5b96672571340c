#include "utils/message_actions.h"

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

bool forwardable(const Message &m) {
    return !m.recalled && m.kind != QLatin1String("system") && m.kind != QLatin1String("voice");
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

}  // namespace MessageActions
