#pragma once

#include "models/user_record.h"
#include "widgets/bottom_sheet.h"

#include <QDateTime>
#include <QList>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

// Who in the group read one of my messages, on the phone: a sheet the grip
// drags between 30 % and 90 % of the page. It loads the readers itself (a
// failure counts as nobody) and lists each with picture, name and when.
class PhoneReadersSheet : public BottomSheet {
    Q_OBJECT
public:
    static constexpr double kShare = 0.5;
    static constexpr double kMinShare = 0.3;
    static constexpr double kMaxShare = 0.9;
    static constexpr int kAvatar = 36;

    PhoneReadersSheet(QString messageId, QWidget *page);

    bool loading() const { return loading_; }
    QLabel *headerLabel() const { return header_; }
    QLabel *emptyLabel() const { return empty_; }
    // One line per reader: "name time" (the time left out when unknown).
    QStringList rows() const { return rows_; }

Q_SIGNALS:
    void loaded();

private:
    void _apply(const QList<UserRecord> &readers, const QDateTime &now);

    QString messageId_;
    bool loading_ = true;
    QLabel *header_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QWidget *listPage_ = nullptr;
    QVBoxLayout *listCol_ = nullptr;
    QLabel *empty_ = nullptr;
    QStringList rows_;
};
