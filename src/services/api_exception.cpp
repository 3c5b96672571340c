#include "services/api_exception.h"

ApiException::ApiException(qint64 code, QString msg, bool answered)
    : code_(code), msg_(std::move(msg)), what_(toString().toStdString()), answered_(answered) {}

QString ApiException::toString() const {
    return QStringLiteral("ApiException(") + QString::number(code_) + QStringLiteral(", ") + msg_ +
           QLatin1Char(')');
}

QString ApiException::textOf(const std::exception &e) {
    if (const auto *api = dynamic_cast<const ApiException *>(&e)) {
        return api->msg();
    }
    return QString::fromUtf8(e.what());
}

bool ApiException::isUnanswered(const std::exception &e) {
    const auto *api = dynamic_cast<const ApiException *>(&e);
    return api && !api->answered();
}
