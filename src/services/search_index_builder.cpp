#include "services/search_index_builder.h"

#include "services/local_db.h"
#include "services/wal_checkpointer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace {

// The next amount of work for a step that took `ms`: aimed at the time
// allowed, at most `grow` times the last (work that grows meets costs the
// last step did not show: memory touched for the first time), and at least
// half of it.
int aimed(int amount, double ms, const SearchIndexTimings &t, int floor) {
    const auto target = double(t.slice.count());
    const double factor = std::clamp(target / std::max(ms, 0.1), 0.5, t.grow);
    return std::max(floor, int(amount * factor));
}

}  // namespace

SearchIndexBuilder &SearchIndexBuilder::instance() {
    static SearchIndexBuilder builder;
    return builder;
}

SearchIndexBuilder::SearchIndexBuilder() = default;

SearchIndexBuilder::~SearchIndexBuilder() {
    // Waits for the worker, whose last task may still call back here.
    checkpointer_.reset();
}

void SearchIndexBuilder::start() {
    if (running() || !LocalDB::instance().searchIndexBuilding()) {
        return;
    }
    rows_ = timings_.firstRows;
    pages_ = timings_.firstMergePages;
    slices_ = 0;
    longestMs_ = 0;
    qInfo().noquote() << "[search] indexing the cached messages";
    // The build writes about as much as the cache holds: its commits are
    // copied back into the file by a worker between slices, instead of by
    // whichever commit on the event loop fills the journal.
    checkpointer_ = std::make_unique<WalCheckpointer>(LocalDB::instance().databasePath());
    LocalDB::instance().setAutoCheckpoint(false);
    running_ = true;
    _next();
}

void SearchIndexBuilder::startSoon(QObject *context) {
    QTimer::singleShot(timings_.startDelay, context, [this] { start(); });
}

void SearchIndexBuilder::_next() {
    QMetaObject::invokeMethod(this, &SearchIndexBuilder::_slice, Qt::QueuedConnection);
}

void SearchIndexBuilder::_stop() {
    running_ = false;
    // The commits' own checkpoints come back once the worker has copied what
    // the build wrote: the next commit would otherwise copy the rest, and
    // wait for the disk, on the event loop. The worker is kept until the next
    // start, so that nothing here waits for it.
    checkpointer_->finish([this] {
        QMetaObject::invokeMethod(
            this, [this] { LocalDB::instance().setAutoCheckpoint(!running()); },
            Qt::QueuedConnection);
    });
}

void SearchIndexBuilder::_slice() {
    QElapsedTimer clock;
    clock.start();
    using Step = MessageSearchIndex::BuildStep;
    const Step step = LocalDB::instance().buildSearchIndex(rows_, pages_);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ++slices_;
    longestMs_ = std::max(longestMs_, ms);
    if (step == Step::Failed) {
        // Searches go on (scanning while rows wait); the next start tries again.
        qWarning().noquote() << "[search] index build stopped";
        _stop();
        return;
    }
    if (step == Step::Finished) {
        qInfo().noquote() << "[search] index built in" << slices_ << "slices";
        _stop();
        Q_EMIT finished();
        return;
    }
    if (step == Step::Indexed) {
        rows_ = aimed(rows_, ms, timings_, 16);
    } else {
        pages_ = aimed(pages_, ms, timings_, 4);
    }
    checkpointer_->request([this] { _next(); });
}
