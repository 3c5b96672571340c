#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class AuthState;
class UploadControl;

// The rules of profile editing: each change goes to the server as one field,
// then the profile is read again through the session, so that every view of
// it (the rail, the settings card, this screen) follows. Failures are thrown
// for the screen to show; nothing changes locally before the server agrees.
class ProfileEditor : public QObject {
    Q_OBJECT
public:
    explicit ProfileEditor(AuthState &auth, QObject *parent = nullptr);

    AuthState &auth() const { return auth_; }
    bool uploading() const { return uploading_; }

    // The 汀语号 rule: the first failing check's message, nullopt when
    // `text` (trimmed) may be saved.
    static std::optional<QString> checkXid(const QString &text, const QString &current);
    static constexpr int kXidMin = 6;
    static constexpr int kXidMax = 20;

    // Uploads the picture at `path` as the avatar and saves it; false when the
    // server gave no address (nothing saved). `control` reports progress.
    QCoro::Task<bool> changeAvatar(QString path, QPointer<UploadControl> control);
    // An empty (trimmed) nickname changes nothing and answers false.
    QCoro::Task<bool> changeNickname(QString nickname);
    // An empty signature clears it.
    QCoro::Task<> changeSignature(QString signature);
    QCoro::Task<> changeXid(QString xid);

Q_SIGNALS:
    void uploadingChanged(bool uploading);

private:
    QCoro::Task<> _patch(QString key, QString value);
    void _setUploading(bool on);

    AuthState &auth_;
    bool uploading_ = false;
};
