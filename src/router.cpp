#include "router.h"

#include "pages/not_found_page.h"

#include <QDebug>
#include <QStackedWidget>
#include <QUrl>
#include <coroutine>
#include <memory>

namespace {

const QString kSplash = QStringLiteral("/splash");
const QString kLogin = QStringLiteral("/login");
const QString kOnboarding = QStringLiteral("/onboarding");
const QString kHome = QStringLiteral("/home");

// A guard answer may itself be guarded again; the rule settles in at most two
// steps, the limit only stops a rule that would never settle.
constexpr int kRedirectLimit = 5;

// What a pushed screen hands back when it closes.
struct Completion {
    bool done = false;
    QVariant result;
    std::coroutine_handle<> waiter;

    void complete(const QVariant &value) {
        if (done) {
            return;
        }
        done = true;
        result = value;
        if (auto h = std::exchange(waiter, nullptr)) {
            h.resume();
        }
    }
};

struct CompletionAwaiter {
    std::shared_ptr<Completion> c;
    bool await_ready() const noexcept { return c->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { c->waiter = h; }
    QVariant await_resume() const { return c->result; }
};

QString decodeComponent(QString s, bool plusIsSpace) {
    if (plusIsSpace) {
        s.replace(QLatin1Char('+'), QLatin1Char(' '));
    }
    return QUrl::fromPercentEncoding(s.toUtf8());
}

QString pathOf(const QString &location) {
    QString path = location.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

QMap<QString, QString> queryOf(const QString &location) {
    QMap<QString, QString> out;
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    if (q < 0) {
        return out;
    }
    QString query = location.mid(q + 1);
    query = query.section(QLatin1Char('#'), 0, 0);
    const QStringList pairs = query.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = decodeComponent(eq < 0 ? pair : pair.left(eq), true);
        const QString value = eq < 0 ? QString() : decodeComponent(pair.mid(eq + 1), true);
        if (!key.isEmpty() && !out.contains(key)) {
            out.insert(key, value);
        }
    }
    return out;
}

}  // namespace

struct Router::Entry {
    QString location;
    QPointer<QWidget> page;
    std::shared_ptr<Completion> completion = std::make_shared<Completion>();
};

Router::Router(QObject *parent) : QObject(parent), stack_(new QStackedWidget) {
    stack_->setObjectName(QStringLiteral("routerView"));
}

Router::~Router() {
    const QList<Entry *> entries = std::exchange(entries_, {});
    // The view normally belongs to the window by now; delete it only if not.
    if (stack_ && !stack_->parent()) {
        delete stack_;
    }
    for (Entry *e : entries) {
        delete e->page;
        auto c = e->completion;
        delete e;
        c->complete({});
    }
}

const QStringList &Router::patterns() {
    static const QStringList table = {
        kSplash,
        kLogin,
        kOnboarding,
        kHome,
        QStringLiteral("/chat/:id"),
        QStringLiteral("/chat-info/:id"),
        QStringLiteral("/group-info/:id"),
        QStringLiteral("/group-manage/:id"),
        QStringLiteral("/add-friend"),
        QStringLiteral("/user/:uid/card"),
        QStringLiteral("/friend-requests"),
        QStringLiteral("/create-group"),
        QStringLiteral("/scan"),
        QStringLiteral("/moments/feed"),
        QStringLiteral("/moments/user/:uid"),
        QStringLiteral("/moments/publish"),
        QStringLiteral("/me/edit"),
        QStringLiteral("/me/settings"),
        QStringLiteral("/settings/notifications"),
        QStringLiteral("/settings/privacy"),
        QStringLiteral("/settings/account-security"),
        QStringLiteral("/settings/general"),
        QStringLiteral("/settings/identity-verify"),
        QStringLiteral("/me/favorites"),
        QStringLiteral("/me/qrcode"),
        QStringLiteral("/friend-groups"),
        QStringLiteral("/settings/debug"),
        // Before "/call/:id", so that "active" is never taken for a user id.
        QStringLiteral("/call/active"),
        QStringLiteral("/call/:id"),
    };
    return table;
}

RouteMatch Router::match(const QString &location) {
    RouteMatch m;
    m.location = location;
    m.path = pathOf(location);
    m.query = queryOf(location);

    const QStringList segments = m.path.split(QLatin1Char('/'));
    for (const QString &pattern : patterns()) {
        const QStringList parts = pattern.split(QLatin1Char('/'));
        if (parts.size() != segments.size()) {
            continue;
        }
        QMap<QString, QString> params;
        bool ok = true;
        for (qsizetype i = 0; i < parts.size() && ok; ++i) {
            const QString value = decodeComponent(segments[i], false);
            if (parts[i].startsWith(QLatin1Char(':'))) {
                ok = !value.isEmpty();
                params.insert(parts[i].mid(1), value);
            } else {
                ok = parts[i] == value;
            }
        }
        if (ok) {
            m.pattern = pattern;
            m.params = params;
            break;
        }
    }
    return m;
}

QString Router::redirect(const QString &path, const GuardInput &in) {
    if (in.loading) {
        return path == kSplash ? QString() : kSplash;
    }
    if (path == kSplash) {
        if (!in.signedIn) {
            return kLogin;
        }
        return in.onboarding ? kOnboarding : kHome;
    }
    if (!in.signedIn) {
        return path == kLogin ? QString() : kLogin;
    }
    if (path == kLogin) {
        return in.onboarding ? kOnboarding : kHome;
    }
    if (in.onboarding && path != kOnboarding) {
        return kOnboarding;
    }
    if (!in.onboarding && path == kOnboarding) {
        return kHome;
    }
    return {};
}

void Router::setGuardSource(std::function<GuardInput()> source) {
    source_ = std::move(source);
}

void Router::registerPage(const QString &pattern, PageFactory factory) {
    if (!patterns().contains(pattern)) {
        qWarning().noquote() << "[router] no such route:" << pattern;
        return;
    }
    factories_[pattern] = std::move(factory);
}

QWidget *Router::view() const {
    return stack_;
}

QString Router::guarded(const QString &location) const {
    const GuardInput in = source_ ? source_() : GuardInput{};
    QString current = location;
    for (int i = 0; i < kRedirectLimit; ++i) {
        const QString path = pathOf(current);
        const QString next = redirect(path, in);
        if (next.isEmpty() || next == path) {
            break;
        }
        current = next;
    }
    return current;
}

QWidget *Router::build(const QString &location) {
    const RouteMatch m = match(location);
    QWidget *page = nullptr;
    if (auto it = factories_.constFind(m.pattern);
        !m.pattern.isEmpty() && it != factories_.constEnd()) {
        page = (*it)(m, *this);
    }
    if (!page) {
        auto *nf = new NotFoundPage(location);
        // A screen pushed over another can be left again.
        nf->setBackVisible(!entries_.isEmpty());
        QObject::connect(nf, &NotFoundPage::backRequested, this, [this] { pop(); });
        page = nf;
    }
    return page;
}

void Router::go(const QString &location) {
    const QString target = guarded(location);
    QWidget *page = build(target);
    const QList<Entry *> old = std::exchange(entries_, {});
    auto *e = new Entry{target, page};
    entries_.append(e);
    if (stack_) {
        stack_->addWidget(page);
        stack_->setCurrentWidget(page);
    }
    for (Entry *o : old) {
        dispose(o, {});
    }
    Q_EMIT locationChanged(target);
}

QCoro::Task<QVariant> Router::push(QString location) {
    const QString target = guarded(location);
    if (entries_.isEmpty() || target != location) {
        // A redirect means the asked screen may not be shown at all; the
        // guard's answer (splash, sign-in, onboarding, home) is a root screen.
        go(target);
        co_return QVariant();
    }
    QWidget *page = build(target);
    auto *e = new Entry{target, page};
    entries_.append(e);
    if (stack_) {
        stack_->addWidget(page);
        stack_->setCurrentWidget(page);
    }
    Q_EMIT locationChanged(target);
    CompletionAwaiter awaiter{e->completion};
    co_return co_await awaiter;
}

void Router::replace(const QString &location) {
    const QString target = guarded(location);
    if (entries_.size() <= 1 || target != location) {
        go(target);
        return;
    }
    QWidget *page = build(target);
    Entry *old = entries_.takeLast();
    auto *e = new Entry{target, page};
    entries_.append(e);
    if (stack_) {
        stack_->addWidget(page);
        stack_->setCurrentWidget(page);
    }
    dispose(old, {});
    Q_EMIT locationChanged(target);
}

void Router::pop(const QVariant &result) {
    if (entries_.size() <= 1) {
        return;
    }
    Entry *top = entries_.takeLast();
    Entry *now = entries_.last();
    if (stack_ && now->page) {
        stack_->setCurrentWidget(now->page);
    }
    QPointer<QWidget> page = top->page;
    Q_EMIT locationChanged(now->location);
    Q_EMIT popped(page, result);
    dispose(top, result);
}

void Router::dispose(Entry *e, const QVariant &result) {
    if (e->page) {
        if (stack_) {
            stack_->removeWidget(e->page);
        }
        e->page->hide();
        e->page->deleteLater();
    }
    auto c = e->completion;
    delete e;
    c->complete(result);
}

void Router::reevaluate() {
    if (entries_.isEmpty()) {
        return;
    }
    const QString current = entries_.last()->location;
    const QString target = guarded(current);
    if (target != current) {
        go(target);
    }
}

QString Router::currentLocation() const {
    return entries_.isEmpty() ? QString() : entries_.last()->location;
}

QWidget *Router::currentPage() const {
    return entries_.isEmpty() ? nullptr : entries_.last()->page.data();
}

int Router::depth() const {
    return int(entries_.size());
}
