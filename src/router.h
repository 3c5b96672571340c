#pragma once

#include <qcoro/qcorotask.h>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QStackedWidget;
class QWidget;
class Router;

// A location matched against the route table.
struct RouteMatch {
    QString location;  // as asked: path and query
    QString path;      // without the query
    QString pattern;   // the matching pattern, e.g. "/chat/:id"; empty when none matched
    QMap<QString, QString> params;  // path parameters, decoded
    QMap<QString, QString> query;   // query keys, decoded

    QString param(const QString &name) const { return params.value(name); }
    QString queryValue(const QString &key, const QString &fallback = {}) const {
        return query.value(key, fallback);
    }
    std::optional<QString> optQuery(const QString &key) const {
        auto it = query.constFind(key);
        return it == query.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
};

// What the navigation guard reads at each run.
struct GuardInput {
    bool loading = true;
    bool signedIn = false;
    bool onboarding = false;
};

// The table of screen paths, the navigation guard and a stack of screens.
// Screens are created by the factory registered for their pattern; a pattern
// without a factory (a screen not built yet) and an unknown path both show the
// unknown-path page.
class Router : public QObject {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(const RouteMatch &, Router &)>;

    explicit Router(QObject *parent = nullptr);
    ~Router() override;

    // The patterns in matching order.
    static const QStringList &patterns();
    // Matches a location ("/chat/p2p:1?name=%E5%B0%8F") against the table.
    static RouteMatch match(const QString &location);
    // The guard: where a navigation to `path` (no query) ends; empty to stay.
    static QString redirect(const QString &path, const GuardInput &in);

    // The guard reads this at every navigation and every re-evaluation.
    void setGuardSource(std::function<GuardInput()> source);
    void registerPage(const QString &pattern, PageFactory factory);

    // The widget that shows the top screen; owned by the router.
    QWidget *view() const;

    // Replaces the stack with the screen for `location`.
    void go(const QString &location);
    // Puts the screen on top; completes with what the screen passes to pop().
    QCoro::Task<QVariant> push(QString location);
    // Replaces the top screen.
    void replace(const QString &location);
    // Closes the top screen (if more than one), completing its push with `result`.
    void pop(const QVariant &result = {});

    QString currentLocation() const;
    QWidget *currentPage() const;
    int depth() const;

public Q_SLOTS:
    // Re-runs the guard for the current location (connected to the session's changes).
    void reevaluate();

Q_SIGNALS:
    void locationChanged(const QString &location);
    // Emitted by pop() for the screen that was closed.
    void popped(QWidget *page, const QVariant &result);

private:
    struct Entry;
    QString guarded(const QString &location) const;
    QWidget *build(const QString &location);
    // Takes a closed screen off the view (deleted later) and completes its push.
    void dispose(Entry *e, const QVariant &result);

    std::function<GuardInput()> source_;
    QMap<QString, PageFactory> factories_;
    QPointer<QStackedWidget> stack_;
    QList<Entry *> entries_;
};
