#include "utils/link_text.h"

#include <QtTest>

using Runs = QList<LinkText::Run>;
Q_DECLARE_METATYPE(Runs)

namespace {

LinkText::Run plain(const QString &s) {
    return {s, false};
}
LinkText::Run link(const QString &s) {
    return {s, true};
}

}  // namespace

namespace QTest {
template <>
char *toString(const Runs &runs) {
    QStringList parts;
    for (const auto &r : runs) {
        parts << (r.isLink ? QStringLiteral("link[%1]") : QStringLiteral("text[%1]")).arg(r.text);
    }
    return qstrdup(parts.join(u' ').toUtf8().constData());
}
}  // namespace QTest

class TestLinkText : public QObject {
    Q_OBJECT

    QList<QUrl> opened_;
    LinkText::Opener previous_;

private Q_SLOTS:
    void init() {
        opened_.clear();
        previous_ = LinkText::setOpener([this](const QUrl &u) {
            opened_.append(u);
            return true;
        });
    }
    void cleanup() { LinkText::setOpener(std::move(previous_)); }

    void split_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Runs>("runs");

        QTest::newRow("no address") << QStringLiteral("今天下午三点开会，别迟到")
                                    << Runs{plain(QStringLiteral("今天下午三点开会，别迟到"))};
        QTest::newRow("empty") << QString() << Runs{};
        QTest::newRow("www then Chinese full stop")
            << QStringLiteral("官网www.tovi.cn。欢迎访问")
            << Runs{plain(QStringLiteral("官网")), link(QStringLiteral("www.tovi.cn")),
                    plain(QStringLiteral("。欢迎访问"))};
        QTest::newRow("inside parentheses")
            << QStringLiteral("(see http://a.com/x)")
            << Runs{plain(QStringLiteral("(see ")), link(QStringLiteral("http://a.com/x")),
                    plain(QStringLiteral(")"))};
        QTest::newRow("balanced parentheses in the path")
            << QStringLiteral("http://en.wikipedia.org/wiki/Foo_(bar) ok")
            << Runs{link(QStringLiteral("http://en.wikipedia.org/wiki/Foo_(bar)")),
                    plain(QStringLiteral(" ok"))};
        QTest::newRow("capital letters")
            << QStringLiteral("HTTPS://EXAMPLE.COM/A and WWW.TOVI.CN")
            << Runs{link(QStringLiteral("HTTPS://EXAMPLE.COM/A")), plain(QStringLiteral(" and ")),
                    link(QStringLiteral("WWW.TOVI.CN"))};
        QTest::newRow("sentence full stop and full-width comma")
            << QStringLiteral("Go to http://a.com. 或者https://b.cn/p?q=1，谢谢")
            << Runs{plain(QStringLiteral("Go to ")), link(QStringLiteral("http://a.com")),
                    plain(QStringLiteral(". 或者")), link(QStringLiteral("https://b.cn/p?q=1")),
                    plain(QStringLiteral("，谢谢"))};
        QTest::newRow("invisible format character ends the address")
            << QString::fromUtf8("http://a.com/\u202Eexe.txt \u200Bhttps://b.cn/\u200Dx")
            << Runs{link(QStringLiteral("http://a.com/")),
                    plain(QString::fromUtf8("\u202Eexe.txt \u200B")),
                    link(QStringLiteral("https://b.cn/")), plain(QString::fromUtf8("\u200Dx"))};
        QTest::newRow("angle brackets and quotes")
            << QStringLiteral("<http://a.com> \"https://b.com\"")
            << Runs{plain(QStringLiteral("<")), link(QStringLiteral("http://a.com")),
                    plain(QStringLiteral("> \"")), link(QStringLiteral("https://b.com")),
                    plain(QStringLiteral("\""))};
        QTest::newRow("several trailing marks")
            << QStringLiteral("真的吗http://a.com/x?!]")
            << Runs{plain(QStringLiteral("真的吗")), link(QStringLiteral("http://a.com/x")),
                    plain(QStringLiteral("?!]"))};
        QTest::newRow("ideographic space ends the address")
            << QStringLiteral("http://a.com\u3000下一句")
            << Runs{link(QStringLiteral("http://a.com")), plain(QStringLiteral("\u3000下一句"))};
        QTest::newRow("scheme without address is plain")
            << QStringLiteral("javascript:alert(1) ftp://x.cn")
            << Runs{plain(QStringLiteral("javascript:alert(1) ftp://x.cn"))};
    }
    void split() {
        QFETCH(QString, text);
        QFETCH(Runs, runs);
        const Runs got = LinkText::split(text);
        QCOMPARE(got, runs);
        QString joined;
        for (const auto &r : got) {
            joined += r.text;
        }
        QCOMPARE(joined, text);
    }

    void trimUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("nothing to trim") << "http://a.com/x"
                                         << "http://a.com/x";
        QTest::newRow("unbalanced parenthesis") << "http://a.com/x)"
                                                << "http://a.com/x";
        QTest::newRow("balanced parenthesis") << "http://a.com/(x)"
                                              << "http://a.com/(x)";
        QTest::newRow("full stop after balanced pair") << "http://a.com/(x)."
                                                       << "http://a.com/(x)";
        QTest::newRow("extra closing parenthesis") << "http://a.com/(x))"
                                                   << "http://a.com/(x)";
        QTest::newRow("square bracket always goes") << "http://a.com/[x]"
                                                    << "http://a.com/[x";
        QTest::newRow("all punctuation") << ".,;:!?'\")"
                                         << "";
    }
    void trimUrl() {
        QFETCH(QString, url);
        QFETCH(QString, trimmed);
        QCOMPARE(LinkText::trimUrl(url), trimmed);
    }

    void open_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");  // empty: refused
        QTest::newRow("www gets https") << "www.tovi.cn"
                                        << "https://www.tovi.cn";
        QTest::newRow("capital WWW") << "WWW.TOVI.CN/A"
                                     << "https://www.tovi.cn/A";
        QTest::newRow("trimmed again") << "https://a.com/x)."
                                       << "https://a.com/x";
        QTest::newRow("http kept") << "http://a.com:8080/p?q=1#f"
                                   << "http://a.com:8080/p?q=1#f";
        QTest::newRow("capital scheme") << "HTTP://A.COM"
                                        << "http://a.com";
        QTest::newRow("javascript") << "javascript:alert(document.cookie)"
                                    << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("file with host") << "file://localhost/home/u/.ssh/id_rsa"
                                        << "";
        QTest::newRow("other scheme") << "smb://host/share"
                                      << "";
        QTest::newRow("no host") << "http://"
                                 << "";
        QTest::newRow("no scheme") << "tovi.cn"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void open() {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        const bool handed = LinkText::open(address);
        if (opened.isEmpty()) {
            QVERIFY(!handed);
            QVERIFY2(opened_.isEmpty(), qPrintable(opened_.value(0).toString()));
        } else {
            QVERIFY(handed);
            QCOMPARE(opened_.size(), 1);
            QCOMPARE(opened_.first().toString(), opened);
        }
    }

    // Every link the splitter finds can be opened as it stands.
    void linksFromTextOpen() {
        const QString text = QStringLiteral("见www.a.cn。和(http://b.cn/x)以及HTTPS://C.CN/Y!");
        for (const auto &r : LinkText::split(text)) {
            if (r.isLink) {
                QVERIFY2(LinkText::open(r.text), qPrintable(r.text));
            }
        }
        QCOMPARE(opened_.size(), 3);
        QCOMPARE(opened_.at(0).toString(), QStringLiteral("https://www.a.cn"));
        QCOMPARE(opened_.at(1).toString(), QStringLiteral("http://b.cn/x"));
        QCOMPARE(opened_.at(2).toString(), QStringLiteral("https://c.cn/Y"));
    }
};

QTEST_GUILESS_MAIN(TestLinkText)
#include "test_link_text.moc"
