#include "services/local_db.h"

#include "platform/app_paths.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <QtTest>

namespace {

// A second, plain connection to the cache file: what is really on disk.
class Raw {
public:
    explicit Raw(const QString &path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            qFatal("cannot open %s", qPrintable(path));
        }
    }
    ~Raw() { sqlite3_close_v2(m_db); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    void exec(const QByteArray &sql) {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            qFatal("%s: %s", sql.constData(), err);
        }
    }
    // First column of every row, as text ("NULL" for null).
    QStringList column(const QByteArray &sql) {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            qFatal("%s: %s", sql.constData(), sqlite3_errmsg(m_db));
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            out << (t ? QString::fromUtf8(t) : QStringLiteral("NULL"));
        }
        sqlite3_finalize(st);
        return out;
    }
    QString one(const QByteArray &sql) {
        const QStringList c = column(sql);
        return c.isEmpty() ? QString() : c.first();
    }
    QStringList columnsOf(const char *table) {
        return column(QByteArray("SELECT name FROM pragma_table_info('") + table +
                      QByteArray("')"));
    }

private:
    sqlite3 *m_db = nullptr;
};

Message::Row msg(const QString &id, const QString &conv, qint64 createdAt = 1000) {
    Message::Row r;
    r.id = id;
    r.conversationId = conv;
    r.fromUser = QStringLiteral("u1");
    r.toUser = QStringLiteral("u2");
    r.content = QStringLiteral("hello ") + id;
    r.createdAt = createdAt;
    return r;
}

ConversationItem::Row conv(const QString &id, int pinned, std::optional<qint64> sortTime) {
    ConversationItem::Row r;
    r.id = id;
    r.kind = QStringLiteral("p2p");
    r.name = id;
    r.pinned = pinned;
    r.sortTime = sortTime;
    return r;
}

QStringList ids(const QList<ConversationItem::Row> &rows) {
    QStringList out;
    for (const auto &r : rows) {
        out << r.id;
    }
    return out;
}

QStringList ids(const QList<Message::Row> &rows) {
    QStringList out;
    for (const auto &r : rows) {
        out << r.id;
    }
    return out;
}

}  // namespace

class TestLocalDB : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    LocalDB &db() { return LocalDB::instance(); }
    QString path() const { return m_dir->filePath(LocalDB::kFileName); }

private Q_SLOTS:
    void init() {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        db().setDirectoryForTests(m_dir->path());
    }
    void cleanup() {
        db().closeForTests();
        delete m_dir;
        m_dir = nullptr;
    }

    void createsVersion6InWal() {
        QVERIFY(!QFile::exists(path()));  // opened lazily
        QVERIFY(db().listConversations().isEmpty());
        QCOMPARE(db().databasePath(), path());
        Raw raw(path());
        QCOMPARE(raw.one("PRAGMA user_version"), QStringLiteral("6"));
        QCOMPARE(raw.one("PRAGMA journal_mode"), QStringLiteral("wal"));
        QCOMPARE(raw.column("SELECT name FROM sqlite_master WHERE type IN ('table','index') "
                            "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                 QStringList({"conversations", "idx_msg_conv_time", "kv", "message_fts",
                              "message_fts_config", "message_fts_data", "message_fts_idx",
                              "message_fts_pending", "messages", "outbox"}));
    }

    void livesInTheProfileDocumentsFolder() {
        AppPaths::redirect(m_dir->filePath(QStringLiteral("slot3")));
        db().setDirectoryForTests(QString());
        QVERIFY(db().upsertMessage(msg("a", "c1")));
        const QString expected = m_dir->filePath(QStringLiteral("slot3/documents/tovi_cache.db"));
        QCOMPARE(db().databasePath(), expected);
        QVERIFY(QFile::exists(expected));
        AppPaths::resetForTests();
    }

    // Other users of the machine read nothing: the folders are 0700 and the
    // cache with its journal files 0600, also when an older version left
    // them readable.
    void cacheIsTheOwnersOnly_data() {
        QTest::addColumn<bool>("olderFilesReadable");
        QTest::newRow("fresh") << false;
        QTest::newRow("left readable by an older version") << true;
    }
    void cacheIsTheOwnersOnly() {
        QFETCH(bool, olderFilesReadable);
        const mode_t oldMask = ::umask(022);
        const QString root = m_dir->filePath(QStringLiteral("slot2"));
        const QString file = root + QStringLiteral("/documents/") + LocalDB::kFileName;
        constexpr auto kDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ReadUser |
                              QFileDevice::WriteUser | QFileDevice::ExeUser;
        constexpr auto kFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadUser | QFileDevice::WriteUser;
        const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadUser | QFileDevice::WriteUser |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
        const auto open = readable | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                          QFileDevice::ExeGroup | QFileDevice::ExeOther;
        AppPaths::redirect(root);
        db().setDirectoryForTests(QString());
        if (olderFilesReadable) {
            QVERIFY(db().upsertMessage(msg("a", "c1")));
            db().closeForTests();
            QFile::setPermissions(root, open);
            QFile::setPermissions(root + QStringLiteral("/documents"), open);
            QFile::setPermissions(file, readable);
        }
        QVERIFY(db().upsertMessage(msg("b", "c1")));
        QCOMPARE(QFileInfo(root).permissions(), kDir);
        QCOMPARE(QFileInfo(root + QStringLiteral("/documents")).permissions(), kDir);
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QVERIFY2(QFile::exists(file + suffix), qPrintable(suffix));
            QCOMPARE(QFileInfo(file + suffix).permissions(), kFile);
        }
        db().closeForTests();
        AppPaths::resetForTests();
        ::umask(oldMask);
    }

    void mergeNeverLowersFlags_data() {
        QTest::addColumn<QList<int>>("old");  // recalled, deleted, read_by_peer, read_count
        QTest::addColumn<QList<int>>("incoming");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("recalled stays")
            << QList<int>{1, 0, 0, 0} << QList<int>{0, 0, 0, 0} << QList<int>{1, 0, 0, 0};
        QTest::newRow("deleted stays")
            << QList<int>{0, 1, 0, 0} << QList<int>{0, 0, 0, 0} << QList<int>{0, 1, 0, 0};
        QTest::newRow("read stays")
            << QList<int>{0, 0, 1, 0} << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 1, 0};
        QTest::newRow("larger read_count kept")
            << QList<int>{0, 0, 0, 5} << QList<int>{0, 0, 0, 2} << QList<int>{0, 0, 0, 5};
        QTest::newRow("flags rise")
            << QList<int>{0, 0, 0, 2} << QList<int>{1, 1, 1, 7} << QList<int>{1, 1, 1, 7};
    }
    void mergeNeverLowersFlags() {
        QFETCH(QList<int>, old);
        QFETCH(QList<int>, incoming);
        QFETCH(QList<int>, expected);
        Message::Row a = msg("m1", "c1", 1000);
        a.recalled = old[0];
        a.deleted = old[1];
        a.readByPeer = old[2];
        a.readCount = old[3];
        a.status = Message::Failed;
        QVERIFY(db().upsertMessage(a));

        Message::Row b = msg("m1", "c2", 2000);
        b.content = QStringLiteral("edited");
        b.kind = QStringLiteral("image");
        b.recalled = incoming[0];
        b.deleted = incoming[1];
        b.readByPeer = incoming[2];
        b.readCount = incoming[3];
        b.status = Message::Sent;
        QVERIFY(db().upsertMessage(b));

        Raw raw(path());
        QCOMPARE(raw.column("SELECT recalled || ',' || deleted || ',' || read_by_peer || ',' || "
                            "read_count FROM messages"),
                 QStringList(QStringLiteral("%1,%2,%3,%4")
                                 .arg(expected[0])
                                 .arg(expected[1])
                                 .arg(expected[2])
                                 .arg(expected[3])));
        // Everything else follows the newest write.
        QCOMPARE(raw.column("SELECT content || ',' || kind || ',' || status || ',' || created_at "
                            "|| ',' || conversation_id FROM messages"),
                 QStringList("edited,image,1,2000,c2"));
    }

    void rowsComeBackAsWritten() {
        Message::Row m = msg("m1", "c1", 1700000000123);
        m.clientMsgId = QStringLiteral("cid");
        m.groupId = QStringLiteral("g");
        m.toUser.reset();
        m.content = QStringLiteral("表情 😀 'quote\" ; DROP TABLE messages; --");
        m.mediaUrl = QStringLiteral("/uploads/x.png");
        m.status = Message::Sending;
        m.readCount = 4;
        QVERIFY(db().upsertMessage(m));
        db().closeForTests();  // from the file, not from memory
        const auto back = db().messagesForConversation(QStringLiteral("c1"));
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first(), m);

        ConversationItem::Row c = conv("group:g", 1, 17);
        c.kind = QStringLiteral("group");
        c.groupId = QStringLiteral("g");
        c.peerId.reset();
        c.avatar = QStringLiteral("/a.png");
        c.lastMessage = QStringLiteral("[图片]");
        c.lastTime = 16;
        c.unread = 3;
        c.muted = 0;
        c.draft = QStringLiteral("未发");
        c.clearedAt = 5;
        c.lastSenderId = QStringLiteral("u1");
        c.lastReadByPeer = 0;
        c.lastMessageId = QStringLiteral("m1");
        c.updatedAt = 99;
        QVERIFY(db().upsertConversation(c));
        QCOMPARE(db().listConversations(), QList<ConversationItem::Row>{c});
    }

    void upsertConversationReplacesWholeRow() {
        ConversationItem::Row c = conv("k", 1, 10);
        c.draft = QStringLiteral("草稿");
        QVERIFY(db().upsertConversation(c));
        ConversationItem::Row d = conv("k", 0, 20);
        QVERIFY(db().upsertConversation(d));
        const auto rows = db().listConversations();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().draft, std::nullopt);
        QCOMPARE(rows.first().pinned, std::optional<int>(0));
    }

    void tombstones() {
        const QString c1 = QStringLiteral("c1");
        QVERIFY(db().upsertMessage(msg("known", c1)));
        QVERIFY(db().markDeleted(QStringLiteral("known"), c1));
        QVERIFY(db().markDeleted(QStringLiteral("never-seen"), c1));
        QVERIFY(db().messagesForConversation(c1).isEmpty());
        QCOMPARE(db().deletedMessageIds(c1), QSet<QString>({"known", "never-seen"}));

        // A later server page cannot bring it back.
        QVERIFY(db().upsertMessage(msg("never-seen", c1)));
        QVERIFY(db().messagesForConversation(c1).isEmpty());

        Raw raw(path());
        // Without a key nothing is written for an unknown id.
        QVERIFY(db().markDeleted(QStringLiteral("other"), QString()));
        QCOMPARE(raw.one("SELECT count(*) FROM messages"), QStringLiteral("2"));
    }

    void tombstoneShape() {
        QVERIFY(db().markDeleted(QStringLiteral("t1"), QStringLiteral("c1")));
        Raw raw(path());
        QCOMPARE(raw.one("SELECT conversation_id || '|' || from_user || '|' || kind || '|' || "
                         "status || '|' || created_at || '|' || recalled || deleted || "
                         "read_by_peer || read_count FROM messages WHERE id = 't1'"),
                 QStringLiteral("c1||text|1|0|0100"));
    }

    void markMessageRead_data() {
        QTest::addColumn<int>("chatType");
        QTest::addColumn<QString>("reader");  // "<absent>" for none
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("expected");  // read_by_peer,read_count
        QTest::newRow("group reader counts") << 2 << "u3" << 1 << "0,1";
        QTest::newRow("same reader twice counts twice") << 2 << "u3" << 2 << "0,2";
        QTest::newRow("group without reader") << 2 << "" << 1 << "1,0";
        QTest::newRow("group absent reader") << 2 << "<absent>" << 1 << "1,0";
        QTest::newRow("one-to-one") << 1 << "u3" << 1 << "1,0";
    }
    void markMessageRead() {
        QFETCH(int, chatType);
        QFETCH(QString, reader);
        QFETCH(int, times);
        QVERIFY(db().upsertMessage(msg("m1", "c1")));
        const auto readerId = reader == u"<absent>" ? std::nullopt : std::optional<QString>(reader);
        for (int i = 0; i < times; ++i) {
            QVERIFY(db().markMessageRead(chatType, QStringLiteral("m1"), readerId));
        }
        Raw raw(path());
        QTEST(raw.one("SELECT read_by_peer || ',' || read_count FROM messages"), "expected");
    }

    void markRecalled() {
        QVERIFY(db().upsertMessage(msg("m1", "c1")));
        QVERIFY(db().markRecalled(QStringLiteral("m1")));
        QCOMPARE(db().messagesForConversation(QStringLiteral("c1")).first().recalled, 1);
    }

    void conversationOrdering() {
        const QList<ConversationItem::Row> rows = {
            conv("a", 0, 100),          conv("b", 1, std::nullopt), conv("c", 1, 50),
            conv("d", 0, std::nullopt), conv("e", 0, 100),          conv("f", 0, 200),
            conv("0", 0, std::nullopt),
        };
        QVERIFY(db().upsertConversations(rows));
        QCOMPARE(ids(db().listConversations()), QStringList({"c", "b", "f", "a", "e", "0", "d"}));
    }

    // The list read ahead at start is what the file holds; once the cache has
    // opened (and may have been written to) it is not used.
    void prefetchedListIsTheFileUntilItOpens() {
        QVERIFY(db().upsertConversations({conv("a", 0, 100), conv("b", 1, 50)}));
        db().closeForTests();
        db().prefetchConversations();
        QCOMPARE(ids(db().listConversations()), QStringList({"b", "a"}));

        db().closeForTests();
        db().prefetchConversations();
        QTest::qWait(200);  // the read ahead has ended: it holds a and b only
        QVERIFY(db().upsertConversation(conv("c", 1, 70)));
        QCOMPARE(ids(db().listConversations()), QStringList({"c", "b", "a"}));

        // No file yet: nothing to read ahead, and the cache is made as usual.
        db().closeForTests();
        QVERIFY(QFile::remove(path()));
        db().prefetchConversations();
        QVERIFY(db().listConversations().isEmpty());
        QVERIFY(QFile::exists(path()));
    }

    void newestFiftyNewestFirst() {
        QList<Message::Row> rows;
        for (int i = 0; i < 80; ++i) {
            rows << msg(QStringLiteral("m%1").arg(i), QStringLiteral("c1"), 1000 + i);
            rows << msg(QStringLiteral("x%1").arg(i), QStringLiteral("c2"), 5000 + i);
        }
        QVERIFY(db().upsertMessages(rows));
        QVERIFY(db().markDeleted(QStringLiteral("m79"), QStringLiteral("c1")));
        const auto page = db().messagesForConversation(QStringLiteral("c1"));
        QCOMPARE(page.size(), 50);
        QCOMPARE(page.first().id, QStringLiteral("m78"));
        QCOMPARE(page.last().id, QStringLiteral("m29"));
        for (int i = 1; i < page.size(); ++i) {
            QVERIFY(page[i - 1].createdAt > page[i].createdAt);
        }
    }

    // Reading forward page by page from a moment gives every later message
    // once, in order, also where several share a millisecond at a page's end.
    void pagesForwardMissNoneOfAMoment() {
        QList<Message::Row> rows;
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            const QString id = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
            rows << msg(id, QStringLiteral("c1"), 1000 + i / 3);  // three a millisecond
            if (i >= 3) {
                expected << id;
            }
        }
        rows << msg(QStringLiteral("other"), QStringLiteral("c2"), 1005);
        QVERIFY(db().upsertMessages(rows));
        QVERIFY(db().markDeleted(QStringLiteral("m20"), QStringLiteral("c1")));
        expected.removeOne(QStringLiteral("m20"));
        QStringList got;
        qint64 after = 1000;  // m00..m02's moment is shown already
        for (int calls = 0; calls < 40; ++calls) {
            const QList<Message::Row> page = db().messagesAfter(QStringLiteral("c1"), after, 5);
            got << ids(page);
            if (page.size() < 5) {
                break;
            }
            after = page.last().createdAt;
        }
        QCOMPARE(got, expected);
    }

    void repairEmptyConversationId_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("changed");
        QTest::addColumn<QStringList>("repaired");
        QTest::newRow("by group") << "g1"
                                  << "u9" << 1 << QStringList{"g"};
        QTest::newRow("by peer as sender or receiver") << ""
                                                       << "u9" << 2 << QStringList{"from", "to"};
        QTest::newRow("neither") << ""
                                 << "" << 0 << QStringList{};
    }
    void repairEmptyConversationId() {
        QFETCH(QString, group);
        QFETCH(QString, peer);
        QFETCH(int, changed);
        QFETCH(QStringList, repaired);
        Message::Row g = msg("g", "");
        g.groupId = QStringLiteral("g1");
        Message::Row from = msg("from", "");
        from.fromUser = QStringLiteral("u9");
        Message::Row to = msg("to", "");
        to.toUser = QStringLiteral("u9");
        Message::Row filed = msg("filed", "elsewhere");
        filed.groupId = QStringLiteral("g1");
        filed.fromUser = QStringLiteral("u9");
        QVERIFY(db().upsertMessages({g, from, to, filed}));

        auto orAbsent = [](const QString &s) {
            return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
        };
        QCOMPARE(
            db().repairEmptyConversationId(QStringLiteral("k"), orAbsent(group), orAbsent(peer)),
            changed);
        QStringList got = ids(db().messagesForConversation(QStringLiteral("k")));
        got.sort();
        QCOMPARE(got, repaired);
        QCOMPARE(db().messagesForConversation(QStringLiteral("elsewhere")).size(), 1);
    }

    void clearsAndDeletes() {
        QVERIFY(db().upsertMessages({msg("a", "c1"), msg("b", "c1"), msg("c", "c2")}));
        QCOMPARE(db().clearMessages(QStringLiteral("c1")), 2);
        QCOMPARE(db().clearMessages(QStringLiteral("c1")), 0);
        QCOMPARE(db().clearAllMessages(), 1);

        ConversationItem::Row g1 = conv("group:g1", 0, 1);
        g1.groupId = QStringLiteral("g1");
        ConversationItem::Row g1b = conv("other-key", 0, 1);
        g1b.groupId = QStringLiteral("g1");
        QVERIFY(db().upsertConversations({g1, g1b, conv("p", 0, 1), conv("q", 0, 1)}));
        QVERIFY(db().upsertMessage(msg("kept", "p")));
        QVERIFY(db().deleteConversation(QStringLiteral("p")));
        QVERIFY(db().deleteConversationByGroupId(QStringLiteral("g1")));
        QCOMPARE(ids(db().listConversations()), QStringList{"q"});
        QCOMPARE(db().messagesForConversation(QStringLiteral("p")).size(), 1);  // messages stay
        QCOMPARE(db().clearAllConversations(), 1);
        QVERIFY(db().listConversations().isEmpty());
    }

    void batchIsAllOrNothing() {
        QVERIFY(!db().batch([&] {
            db().upsertMessage(msg("a", "c1"));
            // Nested batches join the outer transaction.
            return db().upsertMessages({msg("b", "c1")}) && false;
        }));
        QVERIFY(db().messagesForConversation(QStringLiteral("c1")).isEmpty());
        QVERIFY(db().batch([&] {
            return db().upsertMessage(msg("a", "c1")) && db().upsertMessages({msg("b", "c1")});
        }));
        QCOMPARE(db().messagesForConversation(QStringLiteral("c1")).size(), 2);
        QVERIFY(db().upsertMessages({}));
    }

    void upgradeFromOlderVersions_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("alreadyHasReadCount");
        QTest::newRow("v1") << 1 << false;
        QTest::newRow("v2") << 2 << false;
        QTest::newRow("v3") << 3 << false;
        QTest::newRow("v4") << 4 << false;
        // A step that fails (the column is there) does not stop the later ones.
        QTest::newRow("v2 with a failing step") << 2 << true;
    }
    void upgradeFromOlderVersions() {
        QFETCH(int, version);
        QFETCH(bool, alreadyHasReadCount);
        {
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly));  // an empty file is an empty database
        }
        {
            Raw raw(path());
            QByteArray messages =
                "CREATE TABLE messages (id TEXT PRIMARY KEY, client_msg_id TEXT, "
                "conversation_id TEXT NOT NULL, from_user TEXT NOT NULL, to_user TEXT, "
                "group_id TEXT, kind TEXT NOT NULL, content TEXT, media_url TEXT, meta TEXT, "
                "status INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL, "
                "recalled INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0";
            if (version >= 2) {
                messages += ", read_by_peer INTEGER NOT NULL DEFAULT 0";
            }
            if (version >= 3 || alreadyHasReadCount) {
                messages += ", read_count INTEGER NOT NULL DEFAULT 0";
            }
            raw.exec(messages + QByteArray(")"));
            raw.exec("CREATE INDEX idx_msg_conv_time ON messages(conversation_id, created_at)");
            QByteArray conversations =
                "CREATE TABLE conversations (id TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                "peer_id TEXT, group_id TEXT, name TEXT, avatar TEXT, last_message TEXT, "
                "last_time INTEGER, unread INTEGER DEFAULT 0, pinned INTEGER DEFAULT 0, "
                "muted INTEGER DEFAULT 0, draft TEXT, cleared_at INTEGER";
            if (version >= 4) {
                conversations +=
                    ", last_sender_id TEXT, last_read_by_peer INTEGER, last_message_id TEXT";
            }
            raw.exec(conversations + QByteArray(", updated_at INTEGER)"));
            raw.exec("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT)");
            raw.exec(
                "INSERT INTO messages (id, conversation_id, from_user, kind, content, "
                "created_at, recalled) VALUES ('old1', 'c1', 'u1', 'text', '旧消息', 5, 1)");
            raw.exec("INSERT INTO conversations (id, kind, name) VALUES ('c1', 'p2p', '旧')");
            raw.exec(QByteArray("PRAGMA user_version = " + QByteArray::number(version)));
        }

        // Messages survive with the new columns at their defaults.
        const auto page = db().messagesForConversation(QStringLiteral("c1"));
        QCOMPARE(ids(page), QStringList{"old1"});
        QCOMPARE(page.first().content, std::optional<QString>(QStringLiteral("旧消息")));
        QCOMPARE(page.first().recalled, 1);
        QCOMPARE(page.first().readCount, 0);
        // The list is refilled by the next refresh, with ordering times.
        QVERIFY(db().listConversations().isEmpty());

        Raw raw(path());
        QCOMPARE(raw.one("PRAGMA user_version"), QStringLiteral("6"));
        const QStringList mcols = raw.columnsOf("messages");
        QVERIFY(mcols.contains("read_by_peer") && mcols.contains("read_count"));
        const QStringList ccols = raw.columnsOf("conversations");
        for (const char *c :
             {"last_sender_id", "last_read_by_peer", "last_message_id", "sort_time"}) {
            QVERIFY2(ccols.contains(c), c);
        }

        // The upgraded cache works like a new one.
        Message::Row m = msg("old1", "c1", 6);
        m.readCount = 2;
        QVERIFY(db().upsertMessage(m));
        QVERIFY(db().markMessageRead(2, QStringLiteral("old1"), QStringLiteral("u3")));
        QCOMPARE(db().messagesForConversation(QStringLiteral("c1")).first().readCount, 3);
        QCOMPARE(db().messagesForConversation(QStringLiteral("c1")).first().recalled, 1);
        QVERIFY(db().upsertConversations({conv("x", 0, 1), conv("y", 0, 2)}));
        QCOMPARE(ids(db().listConversations()), QStringList({"y", "x"}));
    }

    void damagedCacheIsSetAside_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("unsentKept");
        QTest::newRow("not a database") << "text" << QStringList();
        QTest::newRow("damaged pages") << "pages" << QStringList();
        // Everything but the schema and the outbox's own page is wrecked.
        QTest::newRow("damaged pages, outbox readable")
            << "all but outbox" << QStringList({"typed1", "typed2"});
    }
    void damagedCacheIsSetAside() {
        QFETCH(QString, damage);
        QFETCH(QStringList, unsentKept);
        QByteArray bad;
        if (damage == u"text") {
            bad = QByteArray("this is not a database, just some text\n").repeated(200);
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bad);
        } else {
            QList<Message::Row> rows;
            for (int i = 0; i < 2000; ++i) {
                rows << msg(QStringLiteral("m%1").arg(i), QStringLiteral("c1"), i);
            }
            QVERIFY(db().upsertMessages(rows));
            for (const char *typed : {"typed1", "typed2"}) {
                LocalDB::OutboxRow row;
                row.clientMsgId = QString::fromLatin1(typed);
                row.owner = QStringLiteral("u1");
                row.conversationId = QStringLiteral("c1");
                row.body = QStringLiteral("{\"content\":\"%1\"}").arg(row.clientMsgId);
                QVERIFY(db().putOutbox(row));
            }
            db().closeForTests();  // checkpoints the journal into the file
            const int outboxPage =
                Raw(path()).one("SELECT rootpage FROM sqlite_master WHERE name = 'outbox'").toInt();
            QFile f(path());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 16 * 4096);
            if (damage == u"pages") {
                // Keep the header and schema page, wreck every b-tree page after it
                // (the outbox's too).
                const qint64 size = f.size();
                f.seek(4096);
                f.write(QByteArray(size - 4096, '\xA5'));
            } else {
                QVERIFY(outboxPage > 1);
                for (qint64 page = 2; page * 4096 <= f.size(); ++page) {
                    if (page != outboxPage) {
                        f.seek((page - 1) * 4096);
                        f.write(QByteArray(4096, '\xA5'));
                    }
                }
            }
            f.close();
            QFile g(path());
            QVERIFY(g.open(QIODevice::ReadOnly));
            bad = g.readAll();
        }

        // The program carries on with a fresh, working cache.
        QVERIFY(db().messagesForConversation(QStringLiteral("c1")).isEmpty());
        QVERIFY(db().upsertMessage(msg("new", "c1")));
        QCOMPARE(ids(db().messagesForConversation(QStringLiteral("c1"))), QStringList{"new"});
        Raw raw(path());
        QCOMPARE(raw.one("PRAGMA user_version"), QStringLiteral("6"));
        // What was typed and could still be read goes out later, in its order.
        QStringList unsent;
        for (const LocalDB::OutboxRow &row : db().outboxFor(QStringLiteral("u1"))) {
            unsent << row.clientMsgId;
            QCOMPARE(row.body, QStringLiteral("{\"content\":\"%1\"}").arg(row.clientMsgId));
        }
        QCOMPARE(unsent, unsentKept);

        // The damaged file is kept beside it, unchanged, and nothing else is left.
        const QStringList aside =
            QDir(m_dir->path())
                .entryList({LocalDB::kFileName + QStringLiteral(".damaged-*")}, QDir::Files);
        QVERIFY2(aside.size() == 1, qPrintable(aside.join(u' ')));
        QFile kept(m_dir->filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll() == bad);
    }

    void failuresAreReportedNotThrown() {
        // The folder cannot be created: a file stands where it should be.
        QFile blocker(m_dir->filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        db().setDirectoryForTests(blocker.fileName() + QStringLiteral("/documents"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[db\\] open .*")));
        QVERIFY(!db().upsertMessage(msg("a", "c1")));
        QVERIFY(!db().upsertMessages({msg("a", "c1")}));
        QVERIFY(!db().upsertConversation(conv("a", 0, 1)));
        QVERIFY(db().listConversations().isEmpty());
        QVERIFY(db().messagesForConversation(QStringLiteral("c1")).isEmpty());
        QVERIFY(db().deletedMessageIds(QStringLiteral("c1")).isEmpty());
        QVERIFY(!db().markDeleted(QStringLiteral("a"), QStringLiteral("c1")));
        QVERIFY(!db().markRecalled(QStringLiteral("a")));
        QVERIFY(!db().markMessageRead(1, QStringLiteral("a"), std::nullopt));
        QCOMPARE(db().clearAllMessages(), LocalDB::kFailed);
        QCOMPARE(db().clearMessages(QStringLiteral("c1")), LocalDB::kFailed);
        QCOMPARE(
            db().repairEmptyConversationId(QStringLiteral("k"), QStringLiteral("g"), std::nullopt),
            LocalDB::kFailed);
        QVERIFY(!db().batch([] { return true; }));

        // Once the folder is usable again, the cache opens.
        db().setDirectoryForTests(m_dir->path());
        QVERIFY(db().upsertMessage(msg("a", "c1")));
    }
};

QTEST_GUILESS_MAIN(TestLocalDB)
#include "test_local_db.moc"
