#pragma once

#include <QAccessibleWidget>

class TimelineView;

// Screen-reader view of the painted timeline: one list item per message,
// newest last, whose name is the message as a sentence.
class TimelineAccessible : public QAccessibleWidget {
public:
    explicit TimelineAccessible(QWidget *widget);

    // Registers the factory once per process.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;

private:
    TimelineView *view() const;
    int baseCount() const;
};
