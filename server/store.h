#pragma once

#include "statement.h"

#include <QString>
#include <memory>

// The server's SQLite database (WAL journal). Handlers run on one thread, so a
// single connection serves everything.
class Store {
public:
    explicit Store(const QString &path);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    Statement prepare(const char *sql) { return Statement(db_, sql); }
    Statement prepare(const QByteArray &sql) { return Statement(db_, sql.constData()); }
    void exec(const char *sql);
    qint64 lastInsertId() const;

    // Single scalar helpers for the many one-value lookups.
    qint64 scalar(const char *sql, std::initializer_list<QVariant> values, qint64 fallback = 0);
    qint64 scalar(const QByteArray &sql, std::initializer_list<QVariant> values,
                  qint64 fallback = 0) {
        return scalar(sql.constData(), values, fallback);
    }

    // A write transaction; rolled back unless commit() is called.
    class Transaction {
    public:
        explicit Transaction(Store &s);
        ~Transaction();
        void commit();

    private:
        Store &s_;
        bool done_ = false;
    };

private:
    void migrate();
    sqlite3 *db_ = nullptr;
};
