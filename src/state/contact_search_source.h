#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>

// Where the local search finds friends: friend records as the server sends
// them ("id", "nickname", "remark", "xid", "avatar_url", "phone"). The search
// asks for a fresh copy when a search starts and rebuilds on `changed`.
class ContactSearchSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ContactSearchSource() override;
    virtual QList<QJsonObject> friends() const = 0;
    virtual void refresh() {}

Q_SIGNALS:
    void changed();
};
