#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The diagnostics screen's rules: the device and permission rows, the
// permission guide's log, the text copied to the clipboard and re-running
// the guide. Desktops have no phone maker, model or Android version ("N/A")
// and no push SDK.
class DebugInfo : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString label;
        QString value;
    };

    explicit DebugInfo(QObject *parent = nullptr);

    bool loading() const { return loading_; }
    const QList<Row> &rows() const { return rows_; }
    // The guide's log lines, as shown.
    QStringList log() const;

    // Reads the preferences and the notification permission again.
    QCoro::Task<> load();
    // What "复制日志" puts on the clipboard, read afresh.
    QCoro::Task<QString> copyText();
    // Forgets steps one and two, empties the log, runs the guide, loads again.
    QCoro::Task<> rerun();

    static QString pushLabel();

Q_SIGNALS:
    void changed();

private:
    static QString _storedText(const QString &key);
    static QCoro::Task<QString> _notificationText();

    bool loading_ = true;
    QList<Row> rows_;
};
