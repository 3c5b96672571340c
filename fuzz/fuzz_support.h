#pragma once

// What the fuzz targets share: the input as the program would receive it,
// a quiet log, and a way to report a broken promise of the code under test.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return {reinterpret_cast<const char *>(data), qsizetype(size)};
}

// The body of a REST answer or a frame: a JSON object, else an empty one.
inline QJsonObject object(const uint8_t *data, size_t size) {
    return QJsonDocument::fromJson(bytes(data, size)).object();
}

// Every object element of an array body, or the body itself when it is an
// object: lists and details are read by the same record views.
inline QList<QJsonObject> objects(const uint8_t *data, size_t size) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes(data, size));
    QList<QJsonObject> out;
    if (doc.isObject()) {
        out.append(doc.object());
    }
    for (const QJsonValue &v : doc.array()) {
        if (v.isObject()) {
            out.append(v.toObject());
        }
    }
    return out;
}

// Aborts, so that libFuzzer keeps the input, when a documented promise fails.
inline void check(bool ok, const char *promise) {
    if (!ok) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// Keeps a result alive so that the call producing it is not optimised away.
template <typename T>
void keep(const T &value) {
    asm volatile("" : : "g"(&value) : "memory");
}

// Log lines (one "[ws] " line per unusable frame) would drown the output.
inline void quiet() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quiet();
    return 0;
}
