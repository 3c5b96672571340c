#include "services/wal_checkpointer.h"

#include <sqlite3.h>
#include <QDebug>

WalCheckpointer::WalCheckpointer(QString path) : path_(std::move(path)) {
    worker_.setMaxThreadCount(1);
}

WalCheckpointer::~WalCheckpointer() {
    worker_.waitForDone();
    sqlite3_close_v2(db_);
}

void WalCheckpointer::request(std::function<void()> done) {
    worker_.start([this, done = std::move(done)] {
        _checkpoint();
        done();
    });
}

void WalCheckpointer::finish(std::function<void()> done) {
    worker_.start([this, done = std::move(done)] {
        _checkpoint();
        sqlite3_close_v2(db_);
        db_ = nullptr;
        done();
    });
}

void WalCheckpointer::_checkpoint() {
    if (!db_ && !openFailed_) {
        if (sqlite3_open_v2(path_.toUtf8().constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            qWarning().noquote() << "[db] checkpoint connection:" << sqlite3_errmsg(db_);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            openFailed_ = true;
        } else {
            // A connection knows the file is in WAL mode only once it has read
            // it; before that a checkpoint does nothing.
            sqlite3_exec(db_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
        }
    }
    if (!db_) {
        return;
    }
    // Busy (another connection's checkpoint) only means later.
    const int rc =
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        qWarning().noquote() << "[db] checkpoint:" << sqlite3_errmsg(db_);
    }
}
