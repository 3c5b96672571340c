#pragma once

// Copies the write-ahead journal of a SQLite file back into the file on a
// worker thread, through a connection of its own, so that the connection that
// writes (on the event loop) never waits for it: a PASSIVE checkpoint takes
// none of the writer's locks, and its disk syncs happen on the worker. For a
// long run of commits with the writer's own checkpoints turned off; a commit
// made after a checkpoint is complete starts the journal over from its
// beginning, so that it stays small.

#include <QString>
#include <QThreadPool>
#include <functional>

struct sqlite3;

class WalCheckpointer {
public:
    explicit WalCheckpointer(QString path);
    // Waits for the work queued and closes the connection.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // A checkpoint of what is committed by now; `done` is called on the
    // worker after it, whatever came of it. Nothing here waits for either.
    void request(std::function<void()> done);
    // The same, with the connection closed before `done`.
    void finish(std::function<void()> done);

private:
    void _checkpoint();

    const QString path_;
    // One thread: the connection is used by one task at a time.
    QThreadPool worker_;
    sqlite3 *db_ = nullptr;  // on the worker only
    bool openFailed_ = false;
};
