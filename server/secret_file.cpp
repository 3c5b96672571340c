#include "secret_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <stdexcept>

QByteArray SecretFile::loadOrCreate(const QString &path, int size) {
    QFile f(path);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read secret file");
        QByteArray b = f.readAll();
        if (b.size() >= size)
            return b;
    }
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32 *>(b.data()),
        reinterpret_cast<quint32 *>(b.data() + qsizetype(size / 4) * 4));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write secret file");
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(b);
    return b;
}

QString SecretFile::loadOrCreateText(const QString &path, int size) {
    QFile f(path);
    if (f.exists() && f.open(QIODevice::ReadOnly)) {
        const QByteArray b = f.readAll().trimmed();
        if (b.size() >= qsizetype(size) * 2)
            return QString::fromLatin1(b);
        f.close();
    }
    QByteArray raw(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    const QByteArray hex = raw.toHex();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write secret file");
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(hex);
    return QString::fromLatin1(hex);
}
