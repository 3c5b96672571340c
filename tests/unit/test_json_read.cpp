#include "utils/json_read.h"

#include <QtTest>
#include <limits>

using OptInt = std::optional<qint64>;
Q_DECLARE_METATYPE(OptInt)

namespace {

// Builds a value from a JSON fragment, so the tables read like server input.
// "<absent>" gives an undefined value (a missing key).
QJsonValue value(const char *fragment) {
    if (qstrcmp(fragment, "<absent>") == 0) {
        return QJsonValue(QJsonValue::Undefined);
    }
    const QByteArray doc = QByteArray("{\"v\":") + fragment + '}';
    bool ok = false;
    const QJsonObject o = json::parseObject(doc, &ok);
    Q_ASSERT_X(ok, "value", fragment);
    return o.value(u"v");
}

}  // namespace

class TestJsonRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForm_data() {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("expected");
        QTest::newRow("string") << R"("abc")"
                                << "abc";
        QTest::newRow("empty string") << R"("")"
                                      << "";
        QTest::newRow("integer") << "42"
                                 << "42";
        QTest::newRow("large id") << "1700000000123"
                                  << "1700000000123";
        QTest::newRow("negative") << "-7"
                                  << "-7";
        QTest::newRow("fraction") << "1.5"
                                  << "1.5";
        QTest::newRow("true") << "true"
                              << "true";
        QTest::newRow("false") << "false"
                               << "false";
        QTest::newRow("null") << "null"
                              << "";
        QTest::newRow("absent") << "<absent>"
                                << "";
        QTest::newRow("array") << "[1,\"a\"]"
                               << R"([1,"a"])";
        QTest::newRow("object") << R"({"a":1})"
                                << R"({"a":1})";
    }
    void textForm() {
        QFETCH(QString, fragment);
        QTEST(json::text(value(fragment.toUtf8().constData())), "expected");
    }

    void optionalTexts() {
        const QJsonObject o = json::parseObject(R"({"s":"x","e":"","n":null,"i":5})");
        QCOMPARE(json::optText(o, u"s"), std::optional<QString>(QStringLiteral("x")));
        QCOMPARE(json::optText(o, u"e"), std::optional<QString>(QString()));
        QCOMPARE(json::optText(o, u"n"), std::nullopt);
        QCOMPARE(json::optText(o, u"missing"), std::nullopt);
        QCOMPARE(json::optText(o, u"i"), std::optional<QString>(QStringLiteral("5")));
        QCOMPARE(json::nonEmptyText(o, u"e"), std::nullopt);
        QCOMPARE(json::nonEmptyText(o, u"s"), std::optional<QString>(QStringLiteral("x")));
    }

    void integerFromNumberOrDigits_data() {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<OptInt>("expected");
        QTest::newRow("integer") << "12" << OptInt(12);
        QTest::newRow("milliseconds") << "1700000000123" << OptInt(1700000000123);
        QTest::newRow("fraction truncated") << "12.9" << OptInt(12);
        QTest::newRow("negative fraction toward zero") << "-3.7" << OptInt(-3);
        QTest::newRow("digits text") << R"("42")" << OptInt(42);
        QTest::newRow("digits text with spaces") << R"(" 42 ")" << OptInt(42);
        QTest::newRow("negative digits") << R"("-5")" << OptInt(-5);
        QTest::newRow("not a number") << R"("4x")" << OptInt();
        QTest::newRow("fraction text") << R"("1.5")" << OptInt();
        QTest::newRow("empty text") << R"("")" << OptInt();
        QTest::newRow("bool") << "true" << OptInt();
        QTest::newRow("null") << "null" << OptInt();
        QTest::newRow("absent") << "<absent>" << OptInt();
        QTest::newRow("object") << R"({"a":1})" << OptInt();
        QTest::newRow("too large") << "1e300" << OptInt();
    }
    void integerFromNumberOrDigits() {
        QFETCH(QString, fragment);
        QFETCH(OptInt, expected);
        const QJsonValue v = value(fragment.toUtf8().constData());
        QCOMPARE(json::optInteger(v), expected);
        QCOMPARE(json::integer(v), expected.value_or(0));
        QCOMPARE(json::integer(v, -9), expected.value_or(-9));
    }

    void truthyIsTrueOrOne_data() {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("one point zero") << "1.0" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("two") << "2" << false;
        QTest::newRow("text 1") << R"("1")" << false;
        QTest::newRow("text true") << R"("true")" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("absent") << "<absent>" << false;
    }
    void truthyIsTrueOrOne() {
        QFETCH(QString, fragment);
        QTEST(json::truthy(value(fragment.toUtf8().constData())), "expected");
    }

    void timestamps_data() {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<OptInt>("expected");
        QTest::newRow("absent") << "<absent>" << OptInt();
        QTest::newRow("null") << "null" << OptInt();
        QTest::newRow("seconds") << "1700000000" << OptInt(1700000000000);
        QTest::newRow("milliseconds") << "1700000000123" << OptInt(1700000000123);
        QTest::newRow("largest seconds") << "999999999999" << OptInt(999999999999000);
        QTest::newRow("smallest milliseconds") << "1000000000000" << OptInt(1000000000000);
        QTest::newRow("fractional seconds truncated") << "1700000000.9" << OptInt(1700000000000);
        QTest::newRow("zero") << "0" << OptInt(0);
        QTest::newRow("seconds as text") << R"("1700000000")" << OptInt(1700000000000);
        QTest::newRow("milliseconds as text") << R"("1700000000123")" << OptInt(1700000000123);
        QTest::newRow("empty text") << R"("")" << OptInt();
        QTest::newRow("other text") << R"("yesterday")" << OptInt();
        QTest::newRow("bool") << "true" << OptInt();
        QTest::newRow("iso utc") << R"("2024-01-02T03:04:05Z")" << OptInt(1704164645000);
        QTest::newRow("iso millis") << R"("2024-01-02T03:04:05.123Z")" << OptInt(1704164645123);
        QTest::newRow("iso micros") << R"("2024-01-02T03:04:05.123456Z")" << OptInt(1704164645123);
        QTest::newRow("iso offset") << R"("2024-01-02T11:04:05+08:00")" << OptInt(1704164645000);
        QTest::newRow("iso space") << R"("2024-01-02 03:04:05Z")" << OptInt(1704164645000);
        // The seconds rule is for numbers: an early instant stays what it is.
        QTest::newRow("iso before 2001") << R"("1990-01-01T00:00:00Z")" << OptInt(631152000000);
        // Absurd numbers from a broken or hostile server stay within the years 1970 to 9999.
        QTest::newRow("far negative seconds") << "-1e17" << OptInt(0);
        QTest::newRow("most negative digits") << R"("-9223372036854775808")" << OptInt(0);
        QTest::newRow("negative seconds") << "-5" << OptInt(0);
        QTest::newRow("far future milliseconds") << "9.2e18" << OptInt(json::kMaxTimeMs);
        QTest::newRow("largest digits") << R"("9223372036854775807")" << OptInt(json::kMaxTimeMs);
        QTest::newRow("iso before 1970") << R"("1960-01-01T00:00:00Z")" << OptInt(0);
    }
    void timestamps() {
        QFETCH(QString, fragment);
        QTEST(json::tsMs(value(fragment.toUtf8().constData())), "expected");
    }

    void millisecondTimesAndCountsAreHeldInRange_data() {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("count");
        QTest::newRow("ordinary") << "1700000000123" << qint64(1700000000123) << json::kMaxCount;
        QTest::newRow("small") << "12" << qint64(12) << qint64(12);
        QTest::newRow("far negative") << "-1e17" << qint64(0) << qint64(0);
        QTest::newRow("far positive") << "9.2e18" << json::kMaxTimeMs << json::kMaxCount;
        QTest::newRow("most negative digits")
            << R"("-9223372036854775808")" << qint64(0) << qint64(0);
        QTest::newRow("not a number") << R"("x")" << qint64(-1) << qint64(0);
    }
    void millisecondTimesAndCountsAreHeldInRange() {
        QFETCH(QString, fragment);
        const QJsonValue v = value(fragment.toUtf8().constData());
        QTEST(json::msTime(v, -1), "ms");
        QTEST(json::count(v), "count");
        QCOMPARE(json::secondsToMs(std::numeric_limits<qint64>::min()), 0);
        QCOMPARE(json::secondsToMs(std::numeric_limits<qint64>::max()), json::kMaxTimeMs);
    }

    void parseObjectRejectsNonObjects() {
        bool ok = true;
        QVERIFY(json::parseObject("[1,2]", &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(json::parseObject("{broken", &ok).isEmpty());
        QVERIFY(!ok);
        QCOMPARE(json::parseObject(R"({"a":1})", &ok).value(u"a").toInt(), 1);
        QVERIFY(ok);
    }
};

QTEST_GUILESS_MAIN(TestJsonRead)
#include "test_json_read.moc"
