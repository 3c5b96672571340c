#include "widgets/timeline_accessible.h"

#include "widgets/timeline_view.h"

#include <QPointer>

namespace {

// One message row. It follows its message, wherever the list puts it.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(TimelineView *view, QString id) : view_(view), id_(std::move(id)) {}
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
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.readOnly = true;
        s.selectable = true;
        s.focusable = true;
        s.focused = view_->hasFocus() && view_->focusedIndex() == index();
        const QRect r = view_->rectOfIndex(index());
        s.offscreen = !r.intersects(view_->viewport()->rect());
        return s;
    }

private:
    int index() const { return view_ ? view_->indexOfMessage(id_) : -1; }
    QPointer<TimelineView> view_;
    QString id_;
};

QAccessibleInterface *factory(const QString &className, QObject *object) {
    if (className == QLatin1String("TimelineView") && object && object->isWidgetType()) {
        return new TimelineAccessible(static_cast<QWidget *>(object));
    }
    return nullptr;
}

}  // namespace

TimelineAccessible::TimelineAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::List) {}

TimelineAccessible::~TimelineAccessible() {
    for (const QAccessible::Id id : std::as_const(rows_)) {
        if (QAccessible::accessibleInterface(id)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
}

void TimelineAccessible::install(QWidget *view) {
    static bool done = false;
    if (!done) {
        done = true;
        QAccessible::installFactory(factory);
    }
    // With a reader attached, the base class's set-up may already have asked
    // for this widget's accessible and cached the generic scroll area one,
    // which has no rows.
    if (QAccessible::isActive()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
        if (iface && !dynamic_cast<TimelineAccessible *>(iface)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        }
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

QAccessibleInterface *TimelineAccessible::rowOf(const QString &id) const {
    if (id.isEmpty() || view()->indexOfMessage(id) < 0) {
        return nullptr;
    }
    if (const auto it = rows_.constFind(id); it != rows_.cend()) {
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(it.value())) {
            return iface;
        }
    }
    auto *iface = new RowAccessible(view(), id);
    rows_.insert(id, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

QAccessibleInterface *TimelineAccessible::child(int index) const {
    const int base = baseCount();
    if (index < 0) {
        return nullptr;
    }
    if (index < base) {
        return QAccessibleWidget::child(index);
    }
    // Oldest first: the newest message is the last child.
    const int n = view()->count();
    const int fromTop = index - base;
    if (fromTop >= n) {
        return nullptr;
    }
    return rowOf(view()->messageIdAt(n - 1 - fromTop));
}

int TimelineAccessible::indexOfChild(const QAccessibleInterface *child) const {
    const int base = QAccessibleWidget::indexOfChild(child);
    if (base >= 0) {
        return base;
    }
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child) {
            const int i = view()->indexOfMessage(it.key());
            return i < 0 ? -1 : baseCount() + view()->count() - 1 - i;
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

void TimelineAccessible::rowsChanged(const QStringList &added, const QStringList &removed) {
    for (const QString &id : removed) {
        if (const auto it = rows_.find(id); it != rows_.end()) {
            if (QAccessible::accessibleInterface(it.value())) {
                QAccessible::deleteAccessibleInterface(it.value());
            }
            rows_.erase(it);
        }
    }
    for (const QString &id : added) {
        if (QAccessibleInterface *row = rowOf(id)) {
            QAccessibleEvent ev(row, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&ev);
        }
    }
}
