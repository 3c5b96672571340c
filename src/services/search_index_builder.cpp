#include "services/search_index_builder.h"

#include "services/local_db.h"

#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>

SearchIndexBuilder &SearchIndexBuilder::instance() {
    static SearchIndexBuilder builder;
    return builder;
}

SearchIndexBuilder::SearchIndexBuilder() {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &SearchIndexBuilder::_slice);
}

void SearchIndexBuilder::start() {
    if (running() || !LocalDB::instance().searchIndexBuilding()) {
        return;
    }
    rows_ = timings_.firstRows;
    slices_ = 0;
    longestMs_ = 0;
    qInfo().noquote() << "[search] indexing the cached messages";
    timer_.start();
}

void SearchIndexBuilder::startSoon(QObject *context) {
    QTimer::singleShot(timings_.startDelay, context, [this] { start(); });
}

void SearchIndexBuilder::_slice() {
    QElapsedTimer clock;
    clock.start();
    const int covered = LocalDB::instance().buildSearchIndex(rows_);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ++slices_;
    longestMs_ = std::max(longestMs_, ms);
    if (covered == LocalDB::kFailed) {
        // Searches keep scanning; the next start tries again.
        qWarning().noquote() << "[search] index build stopped";
        return;
    }
    if (covered == 0) {
        qInfo().noquote() << "[search] index built in" << slices_ << "slices";
        Q_EMIT finished();
        return;
    }
    // Aim the next slice at the time allowed, changing by at most a factor of 2.
    const auto target = double(timings_.slice.count());
    const double factor = std::clamp(target / std::max(ms, 0.1), 0.5, 2.0);
    rows_ = std::max(16, int(rows_ * factor));
    timer_.start();
}
