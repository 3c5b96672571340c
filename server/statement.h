#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <initializer_list>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement. Values are always bound, never spliced into the SQL text.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds in order: qint64/int/bool as integers, QString/QByteArray as text/blob,
    // a null QVariant as NULL.
    Statement &bind(std::initializer_list<QVariant> values);
    Statement &bindAt(int index, const QVariant &value);

    // Advances to the next row; false when done. Throws on error.
    bool next();
    // Runs to completion; returns the number of changed rows.
    int exec();

    qint64 integer(int col) const;
    QString text(int col) const;
    bool isNull(int col) const;

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};
