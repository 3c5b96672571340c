#include "state/profile_editor.h"

#include "services/upload_service.h"
#include "services/user_service.h"
#include "state/auth_state.h"

#include <QRegularExpression>

ProfileEditor::ProfileEditor(AuthState &auth, QObject *parent) : QObject(parent), auth_(auth) {}

std::optional<QString> ProfileEditor::checkXid(const QString &text, const QString &current) {
    static const QRegularExpression kPattern(QStringLiteral("^[a-zA-Z][a-zA-Z0-9_]*$"));
    const QString xid = text.trimmed();
    if (xid.size() < kXidMin || xid.size() > kXidMax) {
        return QStringLiteral("长度需 6-20 位");
    }
    if (!kPattern.match(xid).hasMatch()) {
        return QStringLiteral("需以字母开头，仅含字母/数字/下划线");
    }
    if (xid == current) {
        return QStringLiteral("与当前 汀语号相同");
    }
    return std::nullopt;
}

void ProfileEditor::_setUploading(bool on) {
    if (uploading_ != on) {
        uploading_ = on;
        Q_EMIT uploadingChanged(on);
    }
}

QCoro::Task<> ProfileEditor::_patch(QString key, QString value) {
    QJsonObject body{{key, value}};
    co_await UserService::patchMe(std::move(body));
    co_await auth_.refreshMe();
}

QCoro::Task<bool> ProfileEditor::changeAvatar(QString path, QPointer<UploadControl> control) {
    QPointer<ProfileEditor> self(this);
    _setUploading(true);
    bool saved = false;
    try {
        QString kind = QStringLiteral("avatar");
        const QString url =
            co_await UploadService::upload(std::move(kind), std::move(path), std::move(control));
        if (!url.isEmpty() && self) {
            QString key = QStringLiteral("avatar_url");
            QString value = url;
            co_await _patch(std::move(key), std::move(value));
            saved = true;
        }
    } catch (...) {
        if (self) {
            self->_setUploading(false);
        }
        throw;
    }
    if (self) {
        _setUploading(false);
    }
    co_return saved;
}

QCoro::Task<bool> ProfileEditor::changeNickname(QString nickname) {
    const QString name = nickname.trimmed();
    if (name.isEmpty()) {
        co_return false;
    }
    QString key = QStringLiteral("nickname");
    QString value = name;
    co_await _patch(std::move(key), std::move(value));
    co_return true;
}

QCoro::Task<> ProfileEditor::changeSignature(QString signature) {
    QString key = QStringLiteral("signature");
    QString value = signature.trimmed();
    co_await _patch(std::move(key), std::move(value));
}

QCoro::Task<> ProfileEditor::changeXid(QString xid) {
    QString value = xid.trimmed();
    co_await auth_.changeXid(std::move(value));
}
