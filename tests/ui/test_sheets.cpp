// Every dialog of the desktop window opens as a sheet inside it: a dimmed
// window with one centred card, one title and one close button, Esc and the
// close button closing it, the keyboard kept inside, the focus given back.

#include "models/conversation_item.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "widgets/card_picker_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/forward_picker_dialog.h"
#include "widgets/permission_dialog.h"
#include "widgets/readers_dialog.h"
#include "widgets/sheet.h"
#include "widgets/user_card_dialog.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <optional>

class TestSheets : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server_;
    std::unique_ptr<QWidget> window_;
    QLineEdit *before_ = nullptr;
    std::shared_ptr<std::optional<bool>> confirmed_;

    // Opens the dialog `kind` the way the app does and returns its title.
    QString open(const QString &kind) {
        QWidget *from = before_;
        if (kind == u"confirm") {
            confirmed_ = std::make_shared<std::optional<bool>>();
            confirmDestructive(from, QStringLiteral("删除好友"), QStringLiteral("确定删除该好友？"),
                               QStringLiteral("删除"))
                .then([answer = confirmed_](bool ok) { *answer = ok; });
            return QStringLiteral("删除好友");
        }
        if (kind == u"permission") {
            PermissionDialog::ask(from, QStringLiteral("需要权限"),
                                  QStringLiteral("请在系统设置中允许汀语使用麦克风"))
                .then([](PermissionHelper::Choice) {});
            return QStringLiteral("需要权限");
        }
        if (kind == u"user card") {
            UserCardDialog::openFor(from, QStringLiteral("u_nobody"));
            return QStringLiteral("个人名片");
        }
        if (kind == u"readers") {
            ReadersDialog::showFor(from, QStringLiteral("m_1"), 2);
            return QStringLiteral("已读成员 (2人)");
        }
        if (kind == u"card picker") {
            QList<QJsonObject> people{QJsonObject{{"user_id", "7"}, {"nickname", "张三"}}};
            auto *d = new DesktopCardPickerDialog(std::move(people), from);
            d->setAttribute(Qt::WA_DeleteOnClose);
            d->open();
            return QStringLiteral("选择名片");
        }
        ConversationItem chat;
        chat.id = QStringLiteral("p2p:1");
        chat.kind = QStringLiteral("p2p");
        chat.name = QStringLiteral("张三");
        auto *d = new ForwardPickerDialog({chat}, 2, from);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->open();
        return QStringLiteral("转发给 2 条消息");
    }

    Sheet *shownSheet() const {
        for (Sheet *s : window_->findChildren<Sheet *>()) {
            if (s->isVisible()) {
                return s;
            }
        }
        return nullptr;
    }

    QWidget *backdrop() const {
        return window_->findChild<QWidget *>(QStringLiteral("sheetBackdrop"));
    }

private Q_SLOTS:
    void initTestCase() {
        // Profiles and readers are not found: the sheets show their empty states.
        server_ = std::make_unique<ScriptedHttpServer>([](const ScriptedHttpServer::Request &) {
            return ScriptedHttpServer::Reply::json(404, "{\"error\":\"not found\"}");
        });
        QVERIFY(server_->listen());
        AppConfig::instance().setServerUrl(QUrl(server_->baseUrl()));
        ApiClient::instance().resetForTests();
        ApiClient::timings().maxRetries = 0;
    }

    void init() {
        window_ = std::make_unique<QWidget>();
        window_->setWindowFlag(Qt::FramelessWindowHint);
        window_->resize(1000, 680);
        before_ = new QLineEdit(window_.get());
        before_->setObjectName(QStringLiteral("before"));
        before_->setAccessibleName(QStringLiteral("搜索"));
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        before_->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(before_));
    }

    void cleanup() { window_.reset(); }

    void opensInsideAndCloses_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how");
        const char *kinds[] = {"confirm", "permission",  "user card",
                               "readers", "card picker", "forward"};
        for (const char *kind : kinds) {
            for (const char *how : {"escape", "close button", "backdrop"}) {
                QTest::addRow("%s, %s", kind, how)
                    << QString::fromLatin1(kind) << QString::fromLatin1(how);
            }
        }
    }

    void opensInsideAndCloses() {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        const QString title = open(kind);
        QTRY_VERIFY(shownSheet());
        QPointer<Sheet> sheet = shownSheet();

        // Inside the window, centred on a backdrop that dims all of it.
        QCOMPARE(sheet->window(), window_.get());
        QVERIFY(!sheet->isWindow());
        QVERIFY(backdrop() && backdrop()->isVisible());
        QCOMPARE(backdrop()->geometry(), window_->rect());
        QVERIFY(window_->rect().contains(sheet->geometry()));
        QVERIFY(qAbs(sheet->geometry().center().x() - window_->rect().center().x()) <= 1);

        // One title and one close button.
        int titles = 0;
        for (QLabel *l : sheet->findChildren<QLabel *>()) {
            titles += l->isVisible() && l->text() == title ? 1 : 0;
        }
        QCOMPARE(titles, 1);
        QCOMPARE(sheet->windowTitle(), title);
        int closers = 0;
        for (QAbstractButton *b : sheet->findChildren<QAbstractButton *>()) {
            const QString name = b->accessibleName().isEmpty() ? b->text() : b->accessibleName();
            closers += b->isVisible() && (name == u"关闭" || b->text() == u"✕") ? 1 : 0;
        }
        QCOMPARE(closers, 1);

        // The keyboard stays in the sheet, both ways round.
        QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY2(sheet->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }
        // Focus asked for outside while it is open comes back in.
        before_->setFocus();
        QVERIFY(sheet->isAncestorOf(QApplication::focusWidget()));

        // It follows the window's size.
        window_->resize(800, 600);
        QTRY_COMPARE(backdrop()->geometry(), window_->rect());
        QVERIFY(window_->rect().contains(sheet->geometry()));

        if (how == u"escape") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (how == u"close button") {
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(backdrop(), Qt::LeftButton, {}, QPoint(4, 4));
        }
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QTRY_VERIFY(!backdrop() || !backdrop()->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(before_));
        if (confirmed_) {
            QTRY_VERIFY(confirmed_->has_value());
            QCOMPARE(**confirmed_, false);  // closing is never a yes
            confirmed_.reset();
        }
    }

    // A sheet over a sheet (a confirm from a picker) takes the keyboard, and
    // gives it back to the one below.
    void sheetOverSheet() {
        open(QStringLiteral("forward"));
        QTRY_VERIFY(shownSheet());
        QPointer<Sheet> picker = shownSheet();
        QTRY_VERIFY(picker->isAncestorOf(QApplication::focusWidget()));
        QWidget *inPicker = QApplication::focusWidget();
        auto answer = std::make_shared<std::optional<bool>>();
        confirmDestructive(inPicker, QStringLiteral("删除好友"), QString(), QStringLiteral("删除"))
            .then([answer](bool ok) { *answer = ok; });
        QTRY_VERIFY(window_->findChild<ConfirmDialog *>());
        auto *confirm = window_->findChild<ConfirmDialog *>();
        QTRY_VERIFY(confirm->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(confirm->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(answer->has_value());
        QVERIFY(picker && picker->isVisible());
        QCOMPARE(QApplication::focusWidget(), inPicker);
    }

    // Without a shown window to sit in, the dialog is a window of its own
    // with the same single title.
    void withoutAWindowItIsItsOwn() {
        window_->hide();
        ConversationItem chat;
        chat.id = QStringLiteral("p2p:1");
        chat.name = QStringLiteral("张三");
        ForwardPickerDialog dialog({chat}, 1, window_.get());
        dialog.show();
        QVERIFY(dialog.isWindow());
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("转发给"));
    }
};

QTEST_MAIN(TestSheets)
#include "test_sheets.moc"
