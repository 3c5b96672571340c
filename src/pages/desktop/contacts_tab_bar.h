#pragma once

#include <QTabBar>

// The contacts panel's tab bar; a tab can carry a small red count badge at
// its upper right.
class ContactsTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit ContactsTabBar(QWidget *parent = nullptr);

    void setBadge(int tab, int count);
    int badge(int tab) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<int> badges_;
};
