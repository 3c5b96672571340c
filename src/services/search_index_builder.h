#pragma once

#include <QObject>
#include <chrono>
#include <memory>

class WalCheckpointer;

// Indexes a cache that was filled before it had a full-text index, in slices
// of one event-loop turn each, so that the window stays responsive: each
// slice takes about `slice`, and the number of rows (or of pages merged) per
// slice follows the time the last one took. After each slice a worker copies
// what it wrote back into the file (WalCheckpointer), and the next one waits
// for that: the journal then starts over at every slice instead of growing by
// all the build writes.
struct SearchIndexTimings {
    // After start-up, so that the first screens are not slowed down.
    std::chrono::milliseconds startDelay{3000};
    // Well inside a frame (16 ms), so that a slow slice still fits.
    std::chrono::milliseconds slice{6};
    // How much more work the next slice may take than the last, at most.
    double grow = 1.25;
    int firstRows = 200;
    // Pages of index segments merged by the first merge step.
    int firstMergePages = 64;
};

class SearchIndexBuilder : public QObject {
    Q_OBJECT
public:
    static SearchIndexBuilder &instance();

    // Starts (or resumes, after a restart) the build when rows or merges wait
    // for it.
    void start();
    // The same, a little later (startDelay), unless `context` is gone by
    // then; for start-up.
    void startSoon(QObject *context);
    bool running() const { return running_; }
    SearchIndexTimings &timings() { return timings_; }
    // Slices run by the last build and the longest one, in ms (benchmarks).
    int slicesRun() const { return slices_; }
    double longestSliceMs() const { return longestMs_; }

Q_SIGNALS:
    void finished();

private:
    SearchIndexBuilder();
    ~SearchIndexBuilder() override;
    void _slice();
    // The next slice, in a later event-loop turn.
    void _next();
    void _stop();

    SearchIndexTimings timings_;
    bool running_ = false;
    std::unique_ptr<WalCheckpointer> checkpointer_;
    int rows_ = 0;
    int pages_ = 0;
    int slices_ = 0;
    double longestMs_ = 0;
};
