#pragma once

// Copies the write-ahead journal of a SQLite file back into the file on a
// worker thread, through a connection of its own, so that the connection that
// writes (on the event loop) never waits for it: a PASSIVE checkpoint takes
// none of the writer's locks, and its disk syncs happen on the worker. For a
// long run of commits with the writer's own checkpoints turned off.

#include <QString>
#include <QThreadPool>
#include <atomic>

struct sqlite3;

class WalCheckpointer {
public:
    explicit WalCheckpointer(QString path);
    // Waits for the work queued and closes the connection.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // A checkpoint of what is committed by now, unless one is still waiting
    // to start (it covers the same).
    void request();
    // A last checkpoint, then the connection is closed; neither is waited for.
    void finish();

private:
    void _checkpoint();

    const QString path_;
    // One thread: the connection is used by one task at a time.
    QThreadPool worker_;
    std::atomic<bool> queued_{false};
    sqlite3 *db_ = nullptr;  // on the worker only
    bool openFailed_ = false;
};
