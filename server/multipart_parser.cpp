#include "multipart_parser.h"

namespace {
QByteArray paramOf(const QByteArray &header, const QByteArray &key) {
    for (QByteArray p : header.split(';')) {
        p = p.trimmed();
        if (p.size() > key.size() && p.left(key.size() + 1).toLower() == key + '=') {
            QByteArray v = p.mid(key.size() + 1).trimmed();
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}
}  // namespace

std::optional<QList<MultipartParser::Part>> MultipartParser::parse(const QByteArray &contentType,
                                                                   const QByteArray &body) {
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const QByteArray boundary = paramOf(contentType, "boundary");
    if (boundary.isEmpty() || boundary.size() > 200)
        return std::nullopt;
    const QByteArray delim = "--" + boundary;
    QList<Part> parts;
    qsizetype pos = body.indexOf(delim);
    if (pos < 0)
        return std::nullopt;
    while (true) {
        pos += delim.size();
        if (body.mid(pos, 2) == "--")
            break;  // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return std::nullopt;
        Part part;
        for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                part.name = QString::fromUtf8(paramOf(value, "name"));
                part.filename = QString::fromUtf8(paramOf(value, "filename"));
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headEnd + 4;
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delim), dataStart);
        if (next < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        pos = next + 2;
        if (parts.size() > 16)
            return std::nullopt;
    }
    return parts;
}
