#include "upload_routes.h"

#include "api_error.h"
#include "dev_http_server.h"
#include "multipart_parser.h"
#include "server_context.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
// The real type of a picture from its first bytes; empty when it is not one.
QString imageExt(const QByteArray &d) {
    if (d.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (d.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (d.startsWith("GIF87a") || d.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (d.size() > 12 && d.startsWith("RIFF") && d.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (d.startsWith("BM"))
        return QStringLiteral("bmp");
    return {};
}
}  // namespace

void UploadRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    server.route("POST", "/upload/:kind", [&ctx](ApiRequest &req) -> ApiReply {
        static const QStringList kKinds{"image", "file", "voice", "video", "avatar"};
        const QString kind = req.params.value("kind");
        if (!kKinds.contains(kind))
            throw ApiError::notFound(QStringLiteral("不支持的上传类型"));
        const auto parts = MultipartParser::parse(req.contentType, req.body);
        if (!parts)
            throw ApiError::badRequest(QStringLiteral("上传格式错误"));
        const MultipartParser::Part *file = nullptr;
        for (const auto &p : *parts)
            if (p.name == QLatin1String("file"))
                file = &p;
        if (!file || file->data.isEmpty())
            throw ApiError::badRequest(QStringLiteral("缺少上传文件"));
        const bool picture = kind == QLatin1String("image") || kind == QLatin1String("avatar");
        const qint64 limit = picture ? ctx.opts.maxImageBytes : ctx.opts.maxUploadBytes;
        if (file->data.size() > limit)
            throw ApiError(413, 413, QStringLiteral("文件过大"));
        QString ext;
        if (picture) {
            ext = imageExt(file->data);
            if (ext.isEmpty())
                throw ApiError::badRequest(QStringLiteral("不是有效的图片"));
        } else {
            static const QRegularExpression kExt(QStringLiteral("^[a-z0-9]{1,8}$"));
            const QString e = file->filename.section(QLatin1Char('.'), -1).toLower();
            if (file->filename.contains(QLatin1Char('.')) && kExt.match(e).hasMatch())
                ext = e;
        }
        QByteArray rnd(16, Qt::Uninitialized);
        for (int i = 0; i < 16; ++i)
            rnd[i] = char(QRandomGenerator::system()->bounded(256));
        const QString month =
            QDateTime::fromMSecsSinceEpoch(ctx.now(), Qt::UTC).toString(QStringLiteral("yyyyMM"));
        const QString rel = kind + QLatin1Char('/') + month + QLatin1Char('/') +
                            QString::fromLatin1(rnd.toHex()) +
                            (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
        QDir().mkpath(ctx.uploadsDir + QLatin1Char('/') + kind + QLatin1Char('/') + month);
        QSaveFile out(ctx.uploadsDir + QLatin1Char('/') + rel);
        if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size() ||
            !out.commit())
            throw ApiError(500, 500, QStringLiteral("文件保存失败"));
        const QString path = QStringLiteral("/uploads/") + rel;
        // The shown name only: path separators and control characters dropped.
        QString name =
            file->filename.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).left(255);
        name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f]")));
        ctx.store
            .prepare(
                "INSERT INTO uploads(path, user_id, kind, original_name, size, created_at) "
                "VALUES(?,?,?,?,?,?)")
            .bind({path, req.userId, kind, name, qint64(file->data.size()), ctx.now()})
            .exec();
        return QJsonObject{
            {"url", path}, {"path", path}, {"name", name}, {"size", double(file->data.size())}};
    });
}
