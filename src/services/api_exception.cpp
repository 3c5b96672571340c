#include "services/api_exception.h"

ApiException::ApiException(qint64 code, QString msg)
    : code_(code), msg_(std::move(msg)), what_(toString().toStdString()) {}

QString ApiException::toString() const {
    return QStringLiteral("ApiException(") + QString::number(code_) + QStringLiteral(", ") + msg_ +
           QLatin1Char(')');
}
