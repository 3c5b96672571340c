#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

// The switches of one settings screen over the server's settings object:
// message notifications or privacy. Phone and desktop views draw it.
//
// A switch shows its stored value, except the two search switches, which are
// stored as "hide me" flags and show the opposite. Turning a switch shows the
// new position at once and sends only that key. A failed notifications change
// stays as turned; a failed privacy change is put back and reported.
class SettingsSwitches : public QObject {
    Q_OBJECT
public:
    enum class Screen { notifications, privacy };

    struct Switch {
        QString key;
        QString label;
        QString note;  // grey line under the label; may be empty
        bool defaultValue = true;
        bool inverted = false;  // shows the opposite of the stored value
    };
    static const QList<Switch> &table(Screen screen);

    explicit SettingsSwitches(Screen screen, QObject *parent = nullptr);

    Screen screen() const { return screen_; }
    const QList<Switch> &switches() const { return table(screen_); }
    bool loading() const { return loading_; }
    const QJsonObject &settings() const { return settings_; }
    // The position the switch of `key` shows.
    bool isOn(const QString &key) const;

    // Reads the settings; on failure the switches show their defaults.
    QCoro::Task<> load();
    // The user turned the switch of `key` to `on`.
    QCoro::Task<> turn(QString key, bool on);

Q_SIGNALS:
    void changed();
    // A privacy change the server refused, already put back: the notice text.
    void failed(const QString &notice);

private:
    const Switch *_find(const QString &key) const;

    Screen screen_;
    QJsonObject settings_;
    bool loading_ = true;
};
