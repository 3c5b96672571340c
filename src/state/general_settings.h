#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QStringList>

// The rules of the general settings screen: the version text, the size of
// what can be cleared (the picture cache and this profile's temporary
// files) and the two clearing actions. Directory walks run off the UI thread.
class GeneralSettings : public QObject {
    Q_OBJECT
public:
    explicit GeneralSettings(QObject *parent = nullptr);

    // "0.1.0+1"; empty when unknown (the row then shows "—").
    const QString &versionText() const { return versionText_; }
    // "..." while measuring, then the size ("—" when it failed).
    const QString &cacheText() const { return cacheText_; }

    void loadVersion();
    // Measures the folders again; cacheText follows.
    QCoro::Task<> calcCache();
    // Empties the picture cache and the temporary folder, then measures
    // again. Entries that cannot be deleted are skipped.
    QCoro::Task<> clearCache();
    // Deletes every cached message; the number deleted. Throws
    // std::runtime_error when the cache cannot be written.
    int clearMessages();

    // n B, x.x KB, x.x MB or x.xx GB.
    static QString fmtBytes(qint64 n);
    // The folders measured and cleared (tests point them elsewhere).
    static QStringList cacheFolders();
    static void setCacheFoldersForTests(QStringList folders);
    // Bytes of all files under `folders`, recursively, without following links.
    static qint64 sizeOf(const QStringList &folders);
    // Deletes everything directly inside each folder (folders with content).
    static void emptyFolders(const QStringList &folders);

Q_SIGNALS:
    void changed();

private:
    QString versionText_;
    QString cacheText_ = QStringLiteral("...");
};
