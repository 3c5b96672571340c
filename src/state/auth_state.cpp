#include "state/auth_state.h"

#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/auth_event.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "utils/async.h"
#include "utils/json_read.h"

#include <QDebug>
#include <QJsonObject>
#include <exception>

namespace {

const QString kOnboardingPrefix = QStringLiteral("pending_onboarding_");
constexpr qint64 kUnauthorized = 401;
constexpr qint64 kTokenInvalid = 4010;
constexpr int kXidChangeIntervalDays = 365;
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// The realtime channel and the cache, the session's two neighbours.
QCoro::Task<> openChannel() {
    co_await WsClient::instance().connect();
}

QCoro::Task<> closeChannel() {
    co_await WsClient::instance().disconnect();
}

void clearCacheTables() {
    // The first failure ends the clean-up; nothing is reported.
    if (LocalDB::instance().clearAllMessages() == LocalDB::kFailed) {
        return;
    }
    LocalDB::instance().clearAllConversations();
}

// "xid_changed_at" in local time; absent when null, empty or not a date-time.
std::optional<QDateTime> parseDateTime(const QJsonValue &v) {
    const auto ms = json::isoToMs(json::text(v));
    if (!ms) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
}

}  // namespace

AuthState::AuthState(QObject *parent) : QObject(parent) {
    connect(&AuthEvent::instance(), &AuthEvent::raised, this,
            [this](AuthEventKind kind, const QString &message) {
                if (kind == AuthEventKind::banned) {
                    _onBanned(message);
                }
            });
}

bool AuthState::isLoggedIn() const {
    return TokenStore::signedIn();
}

std::optional<int> AuthState::xidChangeDaysLeft() const {
    if (!xidChangedAt_) {
        return std::nullopt;
    }
    const QDateTime until = xidChangedAt_->addDays(kXidChangeIntervalDays);
    // Integer division truncates toward zero, also once the moment has passed.
    return int(_now().msecsTo(until) / kDayMs);
}

bool AuthState::canChangeXid() const {
    const auto left = xidChangeDaysLeft();
    return !left || *left < 1;
}

void AuthState::setClockForTests(std::function<QDateTime()> now) {
    now_ = std::move(now);
}

QDateTime AuthState::_now() const {
    return now_ ? now_() : QDateTime::currentDateTime();
}

QString AuthState::_onboardingKey() const {
    return _onboardingKey(id_.value_or(QString()));
}

QString AuthState::_onboardingKey(const QString &userId) const {
    return kOnboardingPrefix + userId;
}

void AuthState::_applyUser(const QJsonObject &user) {
    auto take = [&user](QStringView key, std::optional<QString> &field) {
        if (auto v = json::optText(user, key)) {
            field = std::move(v);
        }
    };
    take(u"id", id_);
    take(u"xid", xid_);
    take(u"nickname", nickname_);
    take(u"avatar_url", avatarUrl_);
    if (user.contains(QLatin1String("signature"))) {
        signature_ = json::optText(user, u"signature");
    }
    if (user.contains(QLatin1String("xid_changed_at"))) {
        xidChangedAt_ = parseDateTime(user.value(QLatin1String("xid_changed_at")));
    }
}

void AuthState::_startSession() {
    startDetached(openChannel(), "[auth] ");
    startDetached(PushService::instance().onLoggedIn(), "[auth] ");
}

void AuthState::_clearProfile() {
    id_.reset();
    xid_.reset();
    nickname_.reset();
    avatarUrl_.reset();
    signature_.reset();
    xidChangedAt_.reset();
    needsOnboarding_ = false;
}

void AuthState::_onBanned(const QString &message) {
    // The REST client has already dropped the token; end the rest of the
    // session now so that the guard sends the user to the sign-in screen.
    qInfo().noquote() << "[auth] account blocked by the server";
    startDetached(closeChannel(), "[auth] ");
    _clearProfile();
    Q_EMIT changed();
    Q_EMIT bannedNotice(message);
}

QCoro::Task<> AuthState::bootstrap() {
    try {
        co_await TokenStore::load();
    } catch (const std::exception &) {
        // A store that cannot be read counts as signed out.
    }

    if (TokenStore::signedIn()) {
        bool rejected = false;
        bool offline = false;
        try {
            co_await refreshMe();
            const auto &userId = TokenStore::userId();
            if (userId && !userId->isEmpty()) {
                const QVariant flag = Preferences::store().value(_onboardingKey(*userId));
                needsOnboarding_ = flag.isValid() && flag.toBool();
            }
            _startSession();
        } catch (const ApiException &e) {
            rejected = e.code() == kUnauthorized || e.code() == kTokenInvalid;
            offline = !rejected;
        } catch (const std::exception &) {
            offline = true;
        }
        if (rejected) {
            try {
                co_await TokenStore::clear();
            } catch (const std::exception &) {
            }
        } else if (offline) {
            // Offline start: the saved session and the cached data stay.
            _startSession();
        }
    }

    loading_ = false;
    Q_EMIT changed();
}

QCoro::Task<> AuthState::loginSms(QString phone, QString code) {
    QString path = QStringLiteral("/auth/login-sms");
    std::optional<QJsonValue> body =
        QJsonValue(QJsonObject{{QStringLiteral("phone"), phone}, {QStringLiteral("code"), code}});
    const QJsonValue answer = co_await ApiClient::instance().post(std::move(path), std::move(body));
    const QJsonObject payload = answer.toObject();

    const QString token = json::text(payload.value(QLatin1String("token")));
    if (token.isEmpty()) {
        throw ApiException(-1, QStringLiteral("no token in response"));
    }
    const QJsonValue userValue = payload.value(QLatin1String("user"));
    const QJsonObject user = userValue.isObject() ? userValue.toObject() : QJsonObject();
    // Only the boolean true marks a new user; a text "true" does not.
    const QJsonValue isNewValue = payload.value(QLatin1String("is_new"));
    const bool isNew = isNewValue.isBool() && isNewValue.toBool();

    QString savedToken = token;
    std::optional<QString> userId = json::optText(user, u"id");
    std::optional<QString> userXid = json::optText(user, u"xid");
    std::optional<QString> userNickname = json::optText(user, u"nickname");
    co_await TokenStore::save(std::move(savedToken), std::move(userId), std::move(userXid),
                              std::move(userNickname));
    _applyUser(user);

    if (isNew) {
        needsOnboarding_ = true;
        const QString newId = json::text(user.value(QLatin1String("id")));
        if (!newId.isEmpty()) {
            Preferences::store().setValue(_onboardingKey(newId), true);
            Preferences::flush();
        }
    }

    _startSession();
    Q_EMIT changed();
}

QCoro::Task<> AuthState::refreshMe() {
    QString path = QStringLiteral("/user/me");
    QVariantMap query;
    const QJsonValue answer = co_await ApiClient::instance().get(std::move(path), std::move(query));
    if (answer.isObject()) {
        _applyUser(answer.toObject());
    }
    Q_EMIT changed();
}

QCoro::Task<> AuthState::changeXid(QString newXid) {
    QString path = QStringLiteral("/user/xid");
    std::optional<QJsonValue> body = QJsonValue(QJsonObject{{QStringLiteral("xid"), newXid}});
    const QJsonValue answer = co_await ApiClient::instance().post(std::move(path), std::move(body));
    const QJsonObject payload = answer.toObject();

    xid_ = json::optText(payload, u"xid").value_or(newXid);
    const QJsonValue changedAt = payload.value(QLatin1String("xid_changed_at"));
    if (!json::text(changedAt).isEmpty()) {
        xidChangedAt_ = parseDateTime(changedAt);
    } else {
        xidChangedAt_ = _now();
    }
    Q_EMIT changed();
}

QCoro::Task<> AuthState::completeOnboarding() {
    needsOnboarding_ = false;
    if (id_ && !id_->isEmpty()) {
        Preferences::store().remove(_onboardingKey());
        Preferences::flush();
    }
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> AuthState::logout() {
    // The order matters: the server and the push registration still need the
    // token, the socket closes before the credentials go.
    try {
        QString path = QStringLiteral("/auth/logout");
        std::optional<QJsonValue> noBody;
        co_await ApiClient::instance().post(std::move(path), std::move(noBody));
    } catch (const std::exception &) {
    }
    try {
        co_await PushService::instance().onLogout();
    } catch (const std::exception &) {
    }
    try {
        co_await closeChannel();
    } catch (const std::exception &) {
    }
    try {
        co_await TokenStore::clear();
    } catch (const std::exception &) {
    }
    clearCacheTables();

    _clearProfile();
    Q_EMIT changed();
}
