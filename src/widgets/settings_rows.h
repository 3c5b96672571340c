#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// An on/off switch: a rounded track, accent when on, with a white knob.
// Space and a click turn it; its accessible name is the setting it turns.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One row of a settings group: a label (with an optional icon in front), an
// optional value at the right and a chevron. Click, Return or Space
// activates it. `danger` draws the label red; `centred` puts it in the
// middle without chevron (sign-out rows).
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool chevron = true;
        bool danger = false;
        bool centred = false;
        QPixmap icon;
    };
    SettingsRow(const QString &label, const Options &options, QWidget *parent = nullptr);
    explicit SettingsRow(const QString &label, QWidget *parent = nullptr)
        : SettingsRow(label, Options{}, parent) {}

    QString label() const { return label_; }
    void setValue(const QString &value);
    QString value() const { return value_; }
    // A widget at the right instead of (or before) the value text.
    void setTrailing(QWidget *w);

Q_SIGNALS:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _syncValue();
    void _syncAccessible();

    QString label_;
    QString value_;
    QLabel *valueLabel_ = nullptr;
    class QHBoxLayout *row_ = nullptr;
    int trailingAt_ = 0;
};

// A row with a switch: the label, an optional grey note under it, the switch
// at the right. A click anywhere on the row turns it.
class SettingsSwitchRow : public QWidget {
    Q_OBJECT
public:
    SettingsSwitchRow(const QString &label, const QString &note, QWidget *parent = nullptr);

    ToggleSwitch *toggle() const { return switch_; }
    bool isOn() const;
    // Shows a position without reporting it.
    void setOn(bool on);

Q_SIGNALS:
    // The user turned it.
    void turned(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ToggleSwitch *switch_;
};

// A white rounded card holding rows, with hairlines between them.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(QWidget *parent = nullptr);
    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *layout_;
    int rows_ = 0;
};

// The frame of a settings screen: a bar with the back button and the title
// (and an optional action at the right), and a scrolling grey page whose
// column of groups stays at a readable width. While busy a progress ring
// fills the page.
class SettingsPageFrame : public QWidget {
    Q_OBJECT
public:
    SettingsPageFrame(const QString &title, QWidget *parent = nullptr);

    // The column the groups go into.
    QVBoxLayout *content() const { return content_; }
    void addGroup(QWidget *group);
    // A grey caption above the next group.
    void addSection(const QString &title);
    // An action button at the right of the bar (tooltip and accessible name `tip`).
    QToolButton *addBarAction(const QIcon &icon, const QString &tip);
    QToolButton *backButton() const { return back_; }
    QString title() const;
    void setBusy(bool busy);
    bool isBusy() const;

Q_SIGNALS:
    void backRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *title_ = nullptr;
    QToolButton *back_ = nullptr;
    class QHBoxLayout *bar_ = nullptr;
    QWidget *barSpacer_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *content_ = nullptr;
};
