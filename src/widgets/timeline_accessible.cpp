#include "widgets/timeline_accessible.h"

#include "widgets/timeline_view.h"

#include <QHash>
#include <QPointer>

namespace {

// One message row. Rows are addressed by their place in the list (top to
// bottom), which is what a reader walks.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(TimelineView *view, int fromTop) : view_(view), fromTop_(fromTop) {}
    bool isValid() const override { return view_ && index() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) {
            return {};
        }
        return view_->accessibleTextAt(index());
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect r = view_->rectOfIndex(index());
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.selectable = true;
        return s;
    }

private:
    int index() const {
        if (!view_) {
            return -1;
        }
        const int n = view_->count();
        return fromTop_ < n ? n - 1 - fromTop_ : -1;
    }
    QPointer<TimelineView> view_;
    int fromTop_;
};

QAccessibleInterface *factory(const QString &className, QObject *object) {
    if (className == QLatin1String("TimelineView") && object && object->isWidgetType()) {
        return new TimelineAccessible(static_cast<QWidget *>(object));
    }
    return nullptr;
}

QHash<QPair<const QObject *, int>, QAccessible::Id> &rowIds() {
    static QHash<QPair<const QObject *, int>, QAccessible::Id> ids;
    return ids;
}

}  // namespace

TimelineAccessible::TimelineAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::List) {}

void TimelineAccessible::install() {
    static bool done = false;
    if (!done) {
        done = true;
        QAccessible::installFactory(factory);
    }
}

TimelineView *TimelineAccessible::view() const {
    return static_cast<TimelineView *>(widget());
}

int TimelineAccessible::baseCount() const {
    return QAccessibleWidget::childCount();
}

int TimelineAccessible::childCount() const {
    return baseCount() + view()->count();
}

QAccessibleInterface *TimelineAccessible::child(int index) const {
    const int base = baseCount();
    if (index < base) {
        return QAccessibleWidget::child(index);
    }
    const int fromTop = index - base;
    if (fromTop >= view()->count()) {
        return nullptr;
    }
    const auto key = qMakePair(static_cast<const QObject *>(view()), fromTop);
    auto &ids = rowIds();
    if (const auto it = ids.constFind(key); it != ids.cend()) {
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(it.value())) {
            return iface;
        }
    }
    auto *iface = new RowAccessible(view(), fromTop);
    ids.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

int TimelineAccessible::indexOfChild(const QAccessibleInterface *child) const {
    const int base = QAccessibleWidget::indexOfChild(child);
    if (base >= 0) {
        return base;
    }
    for (auto it = rowIds().cbegin(); it != rowIds().cend(); ++it) {
        if (it.key().first == view() && QAccessible::accessibleInterface(it.value()) == child) {
            return baseCount() + it.key().second;
        }
    }
    return -1;
}

QString TimelineAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        return view()->accessibleName();
    }
    return QAccessibleWidget::text(t);
}
