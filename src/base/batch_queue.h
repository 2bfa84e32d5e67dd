// Batches of work handed over by one side and worked through, in the order they
// came, by one taker at a time. put() never waits and tells the caller when the
// queue was idle, so that it starts a taker; the taker takes everything waiting
// at once, again and again, until nothing is left, which makes the queue idle
// again. A flood thus costs one start of a taker (one thread woken) per idle spell
// instead of one per batch. Safe from any thread.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace korvath {

template <class Batch>
class BatchQueue {
 public:
  // True when the queue was idle: the caller must start a taker.
  bool put(Batch batch) {
    std::lock_guard guard(mutex_);
    waiting_.push_back(std::move(batch));
    return !std::exchange(taking_, true);
  }

  // Every waiting batch, oldest first; none when nothing waits, after which the
  // taker must stop (the next put() starts a new one).
  std::vector<Batch> take() {
    std::lock_guard guard(mutex_);
    if (waiting_.empty()) taking_ = false;
    return std::exchange(waiting_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Batch> waiting_;  // guarded by mutex_
  bool taking_ = false;         // guarded by mutex_
};

}  // namespace korvath
