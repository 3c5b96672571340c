#pragma once

#include "models/user_record.h"
#include "widgets/sheet.h"

#include <QList>

class QLabel;
class QListWidget;
class QStackedWidget;

// Who in the group read a message: loads the readers of `messageId` and lists
// them with their pictures; "暂无已读记录" when there are none or the list
// cannot be loaded.
class ReadersDialog : public Sheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kListMaxHeight = 320;

    ReadersDialog(QString messageId, qint64 readCount, QWidget *parent = nullptr);
    static ReadersDialog *showFor(QWidget *parent, const QString &messageId, qint64 readCount);

    bool loading() const { return loading_; }
    QStringList readerNames() const;
    bool showsEmpty() const;

Q_SIGNALS:
    void loaded();

private:
    void _apply(const QList<UserRecord> &readers);

    QString messageId_;
    bool loading_ = true;
    QStackedWidget *stack_ = nullptr;
    QListWidget *list_ = nullptr;
    QLabel *empty_ = nullptr;
};
