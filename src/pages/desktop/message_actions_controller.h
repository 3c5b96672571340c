#pragma once

#include "models/conversation_item.h"
#include "models/message.h"
#include "utils/message_actions.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class DesktopChatArea;
class DesktopChatAreaView;
class DesktopComposer;
class ForwardPickerDialog;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

// What the user can do with a message of the open chat: the right-click
// menu and its actions, forwarding, and the multi-select mode whose bar
// takes the composer's place.
class MessageActionsController : public QObject {
    Q_OBJECT
public:
    MessageActionsController(DesktopChatArea *area, DesktopChatAreaView *view,
                             DesktopComposer *composer, QObject *parent = nullptr);

    QList<MessageActions::MenuItem> menuItems(const QString &messageId) const;
    // Builds the menu (shown at `globalPos` unless `show` is false).
    QMenu *showMsgContextMenu(const QString &messageId, const QPoint &globalPos, bool show = true);
    // Runs one menu item on a message.
    QCoro::Task<> trigger(QString value, QString messageId);

    bool selecting() const { return selecting_; }
    QSet<QString> selectedIds() const { return selectedIds_; }
    void setSelecting(bool on, const QSet<QString> &ids = {});
    void toggleSelected(const QString &id, bool selected);
    QWidget *selectionBar() const { return bar_; }
    QLabel *selectionLabel() const { return barLabel_; }
    QPushButton *selectionForward() const { return barForward_; }
    QPushButton *selectionCancel() const { return barCancel_; }

    ForwardPickerDialog *showForwardPicker(QList<Message> messages);
    QCoro::Task<> executeForward(QList<Message> messages, QList<ConversationItem> targets);
    QCoro::Task<> copyImageToClipboard(QString url);
    QCoro::Task<> saveImageToDisk(QString url);
    // A picture with a plain GET (no REST headers, http(s) only); throws ApiException.
    static QCoro::Task<QByteArray> download(QString url);

    // Replace the save dialog (tests): given the suggested name, the chosen path.
    std::function<QString(const QString &suggested)> savePathForTests;

Q_SIGNALS:
    void forwardDone();

private:
    QCoro::Task<> _delete(QString value, QString id);
    QCoro::Task<> _writeImage(QString url, QString path);
    void _syncBar();
    void _notice(const QString &text, int ms = -1);
    std::optional<Message> _find(const QString &id) const;

    QPointer<DesktopChatArea> area_;
    QPointer<DesktopChatAreaView> view_;
    QPointer<DesktopComposer> composer_;
    bool selecting_ = false;
    QSet<QString> selectedIds_;
    QWidget *bar_ = nullptr;
    QLabel *barLabel_ = nullptr;
    QPushButton *barForward_ = nullptr;
    QPushButton *barCancel_ = nullptr;
};
