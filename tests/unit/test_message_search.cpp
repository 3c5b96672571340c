// The full-text index of the cache: which typed queries find which messages
// (Chinese of every length, Latin, mixed, emoji, and query syntax typed as
// text), that the index follows every write of the cache, and that a cache
// filled before the index existed is indexed in the background and searched
// meanwhile.

#include "services/local_db.h"
#include "services/search_index_builder.h"
#include "services/search_tokenizer.h"

#include <sqlite3.h>
#include <QtTest>

namespace {

Message::Row msg(const QString &id, const QString &conv, const QString &content, qint64 createdAt,
                 const QString &kind = QStringLiteral("text")) {
    Message::Row r;
    r.id = id;
    r.conversationId = conv;
    r.fromUser = QStringLiteral("u1");
    r.kind = kind;
    r.content = content;
    r.createdAt = createdAt;
    return r;
}

const QString kChat = QStringLiteral("p2p:u1");

QStringList found(const QString &query) {
    QStringList out;
    for (const MessageHit &h : LocalDB::instance().searchConversation(kChat, query, 100)) {
        out << h.id;
    }
    out.sort();
    return out;
}

// The index's own consistency check (a term left behind or missing fails it).
bool indexIntact(const QString &path) {
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const bool registered = SearchTokenizer::registerOn(raw);
    const bool ok =
        registered &&
        sqlite3_exec(raw, "INSERT INTO message_fts(message_fts) VALUES('integrity-check')", nullptr,
                     nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(raw);
    return ok;
}

}  // namespace

class TestMessageSearch : public QObject {
    Q_OBJECT

    QTemporaryDir *dir_ = nullptr;
    LocalDB &db() { return LocalDB::instance(); }
    QString path() const { return dir_->filePath(LocalDB::kFileName); }

    // Turns what is cached into a cache of the version before the index.
    bool makeOldCache() {
        db().closeForTests();
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        SearchTokenizer::registerOn(raw);
        const bool ok =
            sqlite3_exec(raw,
                         "DROP TRIGGER message_fts_insert; DROP TRIGGER message_fts_delete;"
                         "DROP TRIGGER message_fts_update; DROP TABLE message_fts;"
                         "DROP TABLE message_fts_pending; PRAGMA user_version = 5",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close_v2(raw);
        return ok;
    }

    // A merge setting FTS5 keeps in the file; its default when never set.
    int mergeSetting(const char *key, int fallback) const {
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        int v = fallback;
        if (sqlite3_prepare_v2(raw, "SELECT v FROM message_fts_config WHERE k = ?1", -1, &st,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW) {
                v = sqlite3_column_int(st, 0);
            }
        }
        sqlite3_finalize(st);
        sqlite3_close_v2(raw);
        return v;
    }

    void fillQueryCorpus() {
        const QList<Message::Row> rows = {
            msg("zh1", kChat, QStringLiteral("明天下午三点开会"), 1),
            msg("zh2", kChat, QStringLiteral("会议改到周五，记得带报告"), 2),
            msg("zh3", kChat, QStringLiteral("好的"), 3),
            msg("lat1", kChat, QStringLiteral("Hello World, meeting at 3pm"), 4),
            msg("lat2", kChat, QStringLiteral("say hello to zhangsan"), 5),
            msg("mix1", kChat, QStringLiteral("明天的demo在Room 302"), 6),
            msg("emo1", kChat, QStringLiteral("收到 👍🏻 谢谢"), 7),
            msg("sym1", kChat, QStringLiteral("价格 \"特价\" 5*3-1 NEAR 地铁"), 8),
            msg("file1", kChat, QStringLiteral("季度报告.pdf"), 9, QStringLiteral("file")),
            msg("pic1", kChat, QString(), 10, QStringLiteral("image")),
            msg("pic2", kChat, QStringLiteral("海报初稿.png"), 12, QStringLiteral("image")),
            msg("voice1", kChat, QStringLiteral("海报"), 13, QStringLiteral("voice")),
            msg("wide1", kChat, QStringLiteral("ＡＢＣ全角"), 11),
        };
        QVERIFY(db().upsertMessages(rows));
    }

private Q_SLOTS:
    void init() {
        dir_ = new QTemporaryDir;
        QVERIFY(dir_->isValid());
        db().setDirectoryForTests(dir_->path());
    }
    void cleanup() {
        db().closeForTests();
        delete dir_;
        dir_ = nullptr;
    }

    void queries_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("one Chinese character") << "会" << QStringList{"zh1", "zh2"};
        QTest::newRow("two characters") << "报告" << QStringList{"file1", "zh2"};
        QTest::newRow("two characters, not adjacent in the text") << "开议" << QStringList{};
        QTest::newRow("three and more") << "下午三点" << QStringList{"zh1"};
        QTest::newRow("across punctuation of the text") << "周五记得" << QStringList{"zh2"};
        QTest::newRow("Latin, any case") << "HELLO" << QStringList{"lat1", "lat2"};
        QTest::newRow("Latin word prefix") << "meet" << QStringList{"lat1"};
        QTest::newRow("Latin inside a word is not a word") << "angsan" << QStringList{};
        QTest::newRow("two words, both needed") << "hello zhang" << QStringList{"lat2"};
        QTest::newRow("mixed scripts") << "的demo" << QStringList{"mix1"};
        QTest::newRow("digits") << "302" << QStringList{"mix1"};
        QTest::newRow("emoji, skin tone or not") << "👍" << QStringList{"emo1"};
        QTest::newRow("double quote typed") << "\"特价" << QStringList{"sym1"};
        QTest::newRow("star and minus typed") << "5*3-1" << QStringList{"sym1"};
        QTest::newRow("NEAR typed is a word") << "NEAR 地铁" << QStringList{"sym1"};
        QTest::newRow("FTS operators alone") << "NOT" << QStringList{};
        QTest::newRow("parentheses and colon") << "body:(会" << QStringList{};
        QTest::newRow("SQL quote") << "'; DROP TABLE messages; --" << QStringList{};
        QTest::newRow("only punctuation is literal text") << "*" << QStringList{"sym1"};
        QTest::newRow("file by its name") << "季度" << QStringList{"file1"};
        QTest::newRow("picture by its file name, nothing else of other kinds")
            << "海报" << QStringList{"pic2"};
        QTest::newRow("full-width letters") << "abc" << QStringList{"wide1"};
        QTest::newRow("spaces only") << "   " << QStringList{};
    }
    void queries() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        fillQueryCorpus();
        QVERIFY(!db().searchIndexBuilding());
        QCOMPARE(found(query), ids);
        // Whatever was typed, the cache still works.
        QCOMPARE(db().messagesForConversation(kChat).size(), 13);
    }

    void groupsCountAndNewestPerConversation() {
        QVERIFY(db().upsertMessages({
            msg("a1", "p2p:a", QStringLiteral("周末爬山"), 10),
            msg("a2", "p2p:a", QStringLiteral("爬山带水"), 30),
            msg("b1", "group:b", QStringLiteral("去爬山吗"), 20),
            msg("c1", "p2p:c", QStringLiteral("看电影"), 40),
            msg("x1", QString(), QStringLiteral("爬山，不知是谁"), 50),
        }));
        const QList<MessageHitGroup> groups = db().searchMessages(QStringLiteral("爬山"), 10);
        QCOMPARE(groups.size(), 2);
        // The conversation with the newest match first.
        QCOMPARE(groups[0].conversationId, QStringLiteral("p2p:a"));
        QCOMPARE(groups[0].count, 2);
        QCOMPARE(groups[0].newest.id, QStringLiteral("a2"));
        QCOMPARE(groups[0].newest.content, QStringLiteral("爬山带水"));
        QCOMPARE(groups[1].conversationId, QStringLiteral("group:b"));
        QCOMPARE(groups[1].count, 1);
        QCOMPARE(db().searchMessages(QStringLiteral("爬山"), 1).size(), 1);
    }

    void indexFollowsEveryWrite() {
        QVERIFY(db().upsertMessage(msg("m1", kChat, QStringLiteral("今晚吃火锅"), 1)));
        QVERIFY(db().upsertMessage(msg("m2", kChat, QStringLiteral("火锅店在二楼"), 2)));
        QCOMPARE(found(QStringLiteral("火锅")), (QStringList{"m1", "m2"}));

        // Edited by a later upsert: the old words go, the new ones come.
        QVERIFY(db().upsertMessage(msg("m1", kChat, QStringLiteral("今晚吃烧烤"), 1)));
        QCOMPARE(found(QStringLiteral("火锅")), QStringList{"m2"});
        QCOMPARE(found(QStringLiteral("烧烤")), QStringList{"m1"});
        // The same row again changes nothing.
        QVERIFY(db().upsertMessage(msg("m1", kChat, QStringLiteral("今晚吃烧烤"), 1)));
        QCOMPARE(found(QStringLiteral("烧烤")), QStringList{"m1"});

        QVERIFY(db().markRecalled(QStringLiteral("m1")));
        QCOMPARE(found(QStringLiteral("烧烤")), QStringList{});
        // A server page that still shows it unrecalled does not bring it back.
        QVERIFY(db().upsertMessage(msg("m1", kChat, QStringLiteral("今晚吃烧烤"), 1)));
        QCOMPARE(found(QStringLiteral("烧烤")), QStringList{});

        QVERIFY(db().markDeleted(QStringLiteral("m2"), kChat));
        QCOMPARE(found(QStringLiteral("火锅")), QStringList{});
        QVERIFY(db().markDeleted(QStringLiteral("never-seen"), kChat));  // a tombstone

        QVERIFY(db().upsertMessage(msg("m3", kChat, QStringLiteral("火锅再约"), 3)));
        QVERIFY(db().upsertMessage(msg("o1", "p2p:other", QStringLiteral("火锅"), 4)));
        QCOMPARE(db().clearMessages(kChat), 4);
        QCOMPARE(found(QStringLiteral("火锅")), QStringList{});
        QCOMPARE(db().searchMessages(QStringLiteral("火锅"), 10).size(), 1);

        // Sign-out empties the cache, and the index with it.
        QVERIFY(db().clearAllMessages() >= 1);
        QVERIFY(db().searchMessages(QStringLiteral("火锅"), 10).isEmpty());
        QVERIFY(!db().searchIndexBuilding());
        QVERIFY(indexIntact(path()));
        // The next user's messages are indexed as they come.
        QVERIFY(db().upsertMessage(msg("n1", kChat, QStringLiteral("新的火锅"), 5)));
        QCOMPARE(found(QStringLiteral("火锅")), QStringList{"n1"});
        QVERIFY(indexIntact(path()));
    }

    void existingCacheIsIndexedInTheBackground() {
        // A cache of the version before the index, with messages in it.
        QVERIFY(db().upsertMessages({
            msg("old1", kChat, QStringLiteral("旧的消息一"), 1),
            msg("old2", kChat, QStringLiteral("旧的消息二"), 2),
            msg("old3", kChat, QStringLiteral("将被撤回的旧消息"), 3),
        }));
        for (int i = 0; i < 500; ++i) {
            QVERIFY(db().upsertMessage(msg(QStringLiteral("fill%1").arg(i), "p2p:fill",
                                           QStringLiteral("填充%1").arg(i), 10 + i)));
        }
        QVERIFY(makeOldCache());

        // Opening upgrades it; until the build is done, searches scan.
        QVERIFY(db().searchIndexBuilding());
        QCOMPARE(found(QStringLiteral("旧的")), (QStringList{"old1", "old2"}));
        // Writes while rows wait: an edit, a recall, a new message.
        QVERIFY(db().upsertMessage(msg("old1", kChat, QStringLiteral("改过的消息"), 1)));
        QVERIFY(db().markRecalled(QStringLiteral("old3")));
        QVERIFY(db().upsertMessage(msg("new1", kChat, QStringLiteral("新的消息"), 4)));

        SearchIndexBuilder &builder = SearchIndexBuilder::instance();
        builder.timings().firstRows = 50;
        QSignalSpy done(&builder, &SearchIndexBuilder::finished);
        builder.start();
        QVERIFY(builder.running());
        QVERIFY(done.wait(10000));
        QVERIFY(builder.slicesRun() > 1);
        QVERIFY(!db().searchIndexBuilding());

        QCOMPARE(found(QStringLiteral("旧的")), QStringList{"old2"});
        QCOMPARE(found(QStringLiteral("改过")), QStringList{"old1"});
        QCOMPARE(found(QStringLiteral("消息")), (QStringList{"new1", "old1", "old2"}));
        QCOMPARE(db().searchMessages(QStringLiteral("填充"), 10).first().count, 500);
        QVERIFY(indexIntact(path()));
    }

    // The merges of the index's segments come after the last row, with FTS5's
    // own merges off; a build stopped among them leaves that in the file.
    void buildStoppedWhileMerging_data() {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("the program quits, the cache is opened again") << false;
        QTest::newRow("signing out empties the cache") << true;
    }
    void buildStoppedWhileMerging() {
        QFETCH(bool, signOut);
        QList<Message::Row> rows;
        for (int i = 0; i < 2000; ++i) {
            rows << msg(QStringLiteral("f%1").arg(i), "p2p:fill", QStringLiteral("填充%1").arg(i),
                        100 + i);
        }
        rows << msg("k1", kChat, QStringLiteral("旧的消息"), 1)
             << msg("k2", kChat, QStringLiteral("将被撤回的旧消息"), 2);
        QVERIFY(db().upsertMessages(rows));
        QVERIFY(makeOldCache());
        QVERIFY(db().searchIndexBuilding());
        QCOMPARE(mergeSetting("automerge", 4), 0);

        // Small slices make many segments; a merge of one page leaves most to do.
        using Step = MessageSearchIndex::BuildStep;
        Step step = Step::Indexed;
        for (int i = 0; i < 100 && step == Step::Indexed; ++i) {
            step = db().buildSearchIndex(100, 1);
        }
        QCOMPARE(step, Step::Merged);
        QVERIFY(db().searchIndexBuilding());
        QCOMPARE(mergeSetting("automerge", 4), 0);
        // Every row is in: searches use the index, and writes reach it.
        QCOMPARE(found(QStringLiteral("旧的")), QStringList{"k1"});
        QVERIFY(db().markRecalled(QStringLiteral("k2")));
        QVERIFY(db().upsertMessage(msg("k3", kChat, QStringLiteral("合并时的新消息"), 3)));
        QCOMPARE(found(QStringLiteral("消息")), (QStringList{"k1", "k3"}));

        if (signOut) {
            QVERIFY(db().clearAllMessages() > 0);
            QVERIFY(!db().searchIndexBuilding());
        } else {
            db().closeForTests();
            QVERIFY(db().searchIndexBuilding());
            QCOMPARE(found(QStringLiteral("消息")), (QStringList{"k1", "k3"}));
            SearchIndexBuilder &builder = SearchIndexBuilder::instance();
            builder.timings().firstMergePages = 1;
            QSignalSpy done(&builder, &SearchIndexBuilder::finished);
            builder.start();
            QVERIFY(done.wait(10000));
            QVERIFY(!db().searchIndexBuilding());
        }
        QCOMPARE(mergeSetting("automerge", 4), 4);
        QCOMPARE(mergeSetting("crisismerge", 16), 16);
        QVERIFY(indexIntact(path()));
        const QList<MessageHitGroup> fill = db().searchMessages(QStringLiteral("填充"), 10);
        if (signOut) {
            QVERIFY(fill.isEmpty());
            QCOMPARE(found(QStringLiteral("消息")), QStringList{});
        } else {
            QCOMPARE(fill.size(), 1);
            QCOMPARE(fill.first().count, 2000);
            QCOMPARE(found(QStringLiteral("消息")), (QStringList{"k1", "k3"}));
            QCOMPARE(db().searchMessages(QStringLiteral("填充1999"), 10).first().count, 1);
        }
        // And the cache goes on indexing as it writes.
        QVERIFY(db().upsertMessage(msg("k4", kChat, QStringLiteral("之后的消息"), 4)));
        QCOMPARE(found(QStringLiteral("之后")), QStringList{"k4"});
    }
};

QTEST_GUILESS_MAIN(TestMessageSearch)
#include "test_message_search.moc"
