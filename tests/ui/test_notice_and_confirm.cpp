#include "widgets/avatar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/notice.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <optional>

namespace {

ConfirmDialog *openDialog() {
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *d = qobject_cast<ConfirmDialog *>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

}  // namespace

class TestNoticeAndConfirm : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    // Starts the dialog and returns where its answer will land.
    std::shared_ptr<std::optional<bool>> ask(QWidget *parent) {
        auto answer = std::make_shared<std::optional<bool>>();
        confirmDestructive(parent, QStringLiteral("删除好友"), QStringLiteral("确定删除该好友？"),
                           QStringLiteral("删除"))
            .then([answer](bool ok) { *answer = ok; });
        return answer;
    }

private Q_SLOTS:
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    void noticeGoesAwayAfterItsTime() {
        auto *child = new QWidget(window.get());
        QPointer<Notice> n = Notice::show(child, QStringLiteral("保存失败：网络异常"), 50);
        QVERIFY(n);
        QCOMPARE(n->parentWidget(), window.get());
        QVERIFY(n->isVisible());
        QVERIFY(n->geometry().bottom() < window->height());
        QVERIFY(n->y() > window->height() / 2);
        QTRY_VERIFY_WITH_TIMEOUT(!n, 2000);
        QVERIFY(!Notice::current(window.get()));
    }

    void aNewNoticeReplacesTheOneShowing() {
        Notice::show(window.get(), QStringLiteral("一"), 5000);
        QPointer<Notice> second = Notice::show(window.get(), QStringLiteral("二"), 5000);
        QCOMPARE(Notice::current(window.get()), second.data());
        QTRY_COMPARE(window->findChildren<Notice *>().size(), 1);
        QCOMPARE(Notice::current(window.get())->text(), QStringLiteral("二"));
    }

    void confirmAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm button") << QStringLiteral("confirm") << true;
        QTest::newRow("cancel button") << QStringLiteral("cancel") << false;
        QTest::newRow("escape") << QStringLiteral("escape") << false;
        QTest::newRow("enter does not confirm") << QStringLiteral("enter") << false;
        QTest::newRow("window closes") << QStringLiteral("destroy") << false;
    }

    void confirmAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        auto answer = ask(window.get());
        QTRY_VERIFY(openDialog());
        ConfirmDialog *d = openDialog();
        auto *confirm = d->findChild<QPushButton *>(QStringLiteral("confirmAccept"));
        QCOMPARE(confirm->text(), QStringLiteral("删除"));
        QCOMPARE(confirm->property("role").toString(), QStringLiteral("danger"));
        if (how == QLatin1String("confirm")) {
            QTest::mouseClick(confirm, Qt::LeftButton);
        } else if (how == QLatin1String("cancel")) {
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("confirmCancel")),
                              Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(d, Qt::Key_Escape);
        } else if (how == QLatin1String("enter")) {
            QTest::keyClick(d, Qt::Key_Return);
        } else {
            window.reset();
        }
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, expected);
        QTRY_VERIFY(!openDialog());
    }

    void avatarInitials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("latin") << QStringLiteral("  alice") << QStringLiteral("A");
        QTest::newRow("chinese") << QStringLiteral("汀语") << QStringLiteral("汀");
        QTest::newRow("emoji pair") << QStringLiteral("👍🏽好") << QStringLiteral("👍🏽");
        QTest::newRow("flag") << QStringLiteral("🇨🇳") << QStringLiteral("🇨🇳");
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
    }

    void avatarInitials() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(Avatar::initialOf(name), initial);
    }
};

QTEST_MAIN(TestNoticeAndConfirm)
#include "test_notice_and_confirm.moc"
