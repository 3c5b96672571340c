#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Just enough multipart/form-data to take the uploaded file out of a request.
class MultipartParser {
public:
    struct Part {
        QString name;
        QString filename;
        QByteArray contentType;
        QByteArray data;
    };
    // The parts of `body`, or nullopt when the body is not well-formed multipart.
    static std::optional<QList<Part>> parse(const QByteArray &contentType, const QByteArray &body);
};
