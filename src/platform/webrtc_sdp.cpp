#include "platform/webrtc_sdp.h"

#include <QRegularExpression>
#include <QUrl>

namespace webrtc_sdp {

namespace {
constexpr int kMaxPayloadType = 127;

QStringList lines(const QString &sdp) {
    return sdp.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
}
}  // namespace

int opusPayloadType(const QString &sdp) {
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+)\\s+opus/48000"),
                                           QRegularExpression::CaseInsensitiveOption);
    bool inAudio = false;
    for (const QString &line : lines(sdp)) {
        if (line.startsWith(QLatin1String("m="))) {
            if (inAudio) {
                break;  // only the first audio section is ours
            }
            inAudio = line.startsWith(QLatin1String("m=audio "));
            continue;
        }
        if (inAudio) {
            const auto m = rtpmap.match(line.trimmed());
            bool ok = false;
            const int pt = m.hasMatch() ? m.captured(1).toInt(&ok) : -1;
            // RTP has seven bits for it; a larger number names nothing we can send.
            if (ok && pt >= 0 && pt <= kMaxPayloadType) {
                return pt;
            }
        }
    }
    return -1;
}

QStringList mids(const QString &sdp) {
    QStringList out;
    for (const QString &raw : lines(sdp)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m="))) {
            out.append(QString());
        } else if (!out.isEmpty() && line.startsWith(QLatin1String("a=mid:"))) {
            out.last() = line.mid(6);
        }
    }
    return out;
}

QString candidateAddress(const QString &candidate) {
    QString c = candidate.trimmed();
    if (c.startsWith(QLatin1String("a="))) {
        c = c.mid(2);
    }
    // foundation component transport priority address port "typ" type ...
    const QStringList f = c.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() < 6 || !f.at(0).startsWith(QLatin1String("candidate:"))) {
        return {};
    }
    return f.at(4);
}

AgentServers agentServers(const QList<IceServer> &servers) {
    AgentServers out;
    for (const IceServer &s : servers) {
        const qsizetype colon = s.url.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            continue;
        }
        const QString scheme = s.url.left(colon).toLower();
        QString rest = s.url.mid(colon + 1);
        while (rest.startsWith(QLatin1Char('/'))) {
            rest.remove(0, 1);
        }
        if (rest.isEmpty()) {
            continue;
        }
        if (scheme == QLatin1String("stun") || scheme == QLatin1String("stuns")) {
            if (out.stun.isEmpty()) {
                out.stun = QStringLiteral("stun://") + rest;
            }
        } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
            const QString user = QString::fromLatin1(QUrl::toPercentEncoding(s.username));
            const QString pass = QString::fromLatin1(QUrl::toPercentEncoding(s.credential));
            out.turn.append(scheme + QStringLiteral("://") + user + QLatin1Char(':') + pass +
                            QLatin1Char('@') + rest);
        }
    }
    return out;
}

}  // namespace webrtc_sdp
