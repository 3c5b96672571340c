#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QString>

class TimelineView;

// Screen-reader view of the painted timeline: one list item per message,
// oldest first as a reader walks it, whose name is the message as a sentence.
// Rows are keyed by message id, so a page of older messages does not turn one
// row into another under the reader.
class TimelineAccessible : public QAccessibleWidget {
public:
    explicit TimelineAccessible(QWidget *widget);
    ~TimelineAccessible() override;

    // Registers the factory once per process. The view calls it before any
    // accessible of its own can exist; a generic one made earlier is dropped.
    static void install(QWidget *view);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;

    // The view's rows changed: rows of removed messages are dropped, new rows
    // announced to the reader.
    void rowsChanged(const QStringList &added, const QStringList &removed);
    // The row of message `id` (created on first use).
    QAccessibleInterface *rowOf(const QString &id) const;

private:
    TimelineView *view() const;
    int baseCount() const;

    mutable QHash<QString, QAccessible::Id> rows_;
};
