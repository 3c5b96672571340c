#include "utils/tovi_link.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr int kMaxLinkLength = 256;

bool isXid(const QString &s) {
    if (s.isEmpty() || s.size() > ToviLink::kMaxXidLength) {
        return false;
    }
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<ToviLink> ToviLink::parse(const QString &text) {
    if (text.isEmpty() || text.size() > kMaxLinkLength) {
        return std::nullopt;
    }
    // No blanks or control characters anywhere, not even around the link.
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f) {
            return std::nullopt;
        }
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("tovi") || !url.userInfo().isEmpty() ||
        url.port() != -1 || url.hasFragment()) {
        return std::nullopt;
    }
    const QString host = url.host();
    const QString path = url.path(QUrl::FullyDecoded);
    if (host == QLatin1String("add")) {
        if (!path.isEmpty() && path != QLatin1String("/")) {
            return std::nullopt;
        }
        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        if (items.size() != 1 || items.constFirst().first != QLatin1String("xid") ||
            !isXid(items.constFirst().second)) {
            return std::nullopt;
        }
        return ToviLink{Kind::addFriend, items.constFirst().second};
    }
    if (host == QLatin1String("user")) {
        if (url.hasQuery() || !path.startsWith(QLatin1Char('/'))) {
            return std::nullopt;
        }
        QString xid = path.mid(1);
        if (xid.endsWith(QLatin1Char('/'))) {
            xid.chop(1);
        }
        if (!isXid(xid)) {
            return std::nullopt;
        }
        return ToviLink{Kind::user, xid};
    }
    return std::nullopt;
}

QString ToviLink::addFriendText(const QString &xid) {
    return QStringLiteral("tovi://add?xid=") + xid;
}

QString ToviLink::userText(const QString &xid) {
    return QStringLiteral("tovi://user/") + xid;
}
