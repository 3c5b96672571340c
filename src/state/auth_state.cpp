#include "state/auth_state.h"

#include "models/sign_in_record.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/auth_event.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/user_service.h"
#include "services/ws_client.h"
#include "utils/async.h"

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

// An instant in local time; absent stays absent.
std::optional<QDateTime> localTime(std::optional<qint64> ms) {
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

void AuthState::_applyUser(const UserRecord &user) {
    auto take = [](std::optional<QString> sent, std::optional<QString> &field) {
        if (sent) {
            field = std::move(sent);
        }
    };
    take(user.idIfSent(), id_);
    take(user.xidIfSent(), xid_);
    take(user.nicknameIfSent(), nickname_);
    take(user.avatarUrlIfSent(), avatarUrl_);
    if (user.hasSignature()) {
        signature_ = user.signatureIfSent();
    }
    if (user.hasXidChangedAt()) {
        xidChangedAt_ = localTime(user.xidChangedAtMs());
    }
    // What the next start shows before (or without) the server.
    TokenStore::saveProfile(xid_, nickname_, avatarUrl_);
}

void AuthState::_restoreSavedProfile() {
    id_ = TokenStore::userId();
    xid_ = TokenStore::xid();
    nickname_ = TokenStore::nickname();
    avatarUrl_ = TokenStore::avatarUrl();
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
        // The channel opens once the server has answered.
        WsClient::prepare();
        // The last profile shows at once, and stays when the server cannot be reached.
        _restoreSavedProfile();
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
            _clearProfile();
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
    const SignInRecord payload(answer.toObject());

    const QString token = payload.token();
    if (token.isEmpty()) {
        throw ApiException(-1, QStringLiteral("no token in response"));
    }
    const UserRecord user = payload.user();
    const bool isNew = payload.isNew();

    QString savedToken = token;
    co_await TokenStore::save(std::move(savedToken), user.idIfSent(), user.xidIfSent(),
                              user.nicknameIfSent());
    _applyUser(user);

    if (isNew) {
        needsOnboarding_ = true;
        const QString newId = user.id();
        if (!newId.isEmpty()) {
            Preferences::store().setValue(_onboardingKey(newId), true);
            Preferences::flush();
        }
    }

    _startSession();
    Q_EMIT changed();
}

QCoro::Task<> AuthState::sendSmsCode(QString phone) {
    QString path = QStringLiteral("/auth/send-sms");
    std::optional<QJsonValue> body = QJsonValue(QJsonObject{{QStringLiteral("phone"), phone}});
    co_await ApiClient::instance().post(std::move(path), std::move(body));
}

QCoro::Task<> AuthState::refreshMe() {
    const std::optional<UserRecord> me = co_await UserService::me();
    if (me) {
        _applyUser(*me);
    }
    Q_EMIT changed();
}

QCoro::Task<> AuthState::changeXid(QString newXid) {
    QString path = QStringLiteral("/user/xid");
    std::optional<QJsonValue> body = QJsonValue(QJsonObject{{QStringLiteral("xid"), newXid}});
    const QJsonValue answer = co_await ApiClient::instance().post(std::move(path), std::move(body));
    const UserRecord payload(answer.toObject());

    xid_ = payload.xidIfSent().value_or(newXid);
    const std::optional<QString> sentAt = payload.xidChangedAtIfSent();
    if (sentAt && !sentAt->isEmpty()) {
        xidChangedAt_ = localTime(payload.xidChangedAtMs());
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
