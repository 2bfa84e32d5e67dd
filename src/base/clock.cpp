#include "base/clock.h"

#include <algorithm>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/consign.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <vector>

namespace korvath {

namespace asio = boost::asio;

namespace {

std::chrono::nanoseconds clamp_sleep(std::chrono::nanoseconds d) {
  return std::clamp<std::chrono::nanoseconds>(d, std::chrono::nanoseconds::zero(), kLongestSleep);
}

class RealClock final : public Clock {
 public:
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }

  uint64_t unix_ms() const override {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
  }

  void async_sleep(const asio::any_io_executor& ex, std::chrono::nanoseconds d,
                   SleepHandler handler) override {
    auto timer = std::make_shared<asio::steady_timer>(ex, clamp_sleep(d));
    timer->async_wait(asio::consign(std::move(handler), timer));
  }
};

}  // namespace

std::chrono::milliseconds sleep_ms(uint64_t ms) {
  const auto longest = static_cast<uint64_t>(kLongestSleep.count());
  return std::chrono::milliseconds(static_cast<int64_t>(std::min(ms, longest)));
}

std::shared_ptr<Clock> real_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
  return clock;
}

ManualClock::ManualClock(uint64_t start_unix_ms) : start_unix_ms_(start_unix_ms) {}

ManualClock::~ManualClock() {
  WaitList left;
  {
    std::lock_guard guard(m_);
    left.swap(waits_);
  }
  for (auto& wait : left) asio::get_associated_cancellation_slot(wait->handler).clear();
}

Clock::SteadyTime ManualClock::steady_now() const {
  std::lock_guard guard(m_);
  return SteadyTime(std::chrono::hours(1)) + elapsed_;
}

uint64_t ManualClock::unix_ms() const {
  std::lock_guard guard(m_);
  return start_unix_ms_ +
         static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_).count());
}

void ManualClock::async_sleep(const asio::any_io_executor& ex, std::chrono::nanoseconds d,
                              SleepHandler handler) {
  // Built around the handler: this Boost's move assignment of a type-erased
  // handler wraps it in itself.
  std::lock_guard guard(m_);
  auto wait = std::make_shared<Wait>(
      SteadyTime(std::chrono::hours(1)) + elapsed_ + clamp_sleep(d), std::move(handler), ex);
  auto slot = asio::get_associated_cancellation_slot(wait->handler);
  auto at = std::find_if(waits_.begin(), waits_.end(), [&](const std::shared_ptr<Wait>& w) {
    return w->deadline > wait->deadline;
  });
  waits_.insert(at, wait);
  if (slot.is_connected()) {
    // Runs on the sleeper's executor, like its completion, so the two never overlap.
    slot.assign([this, weak = std::weak_ptr<Wait>(wait)](asio::cancellation_type) {
      std::shared_ptr<Wait> w = weak.lock();
      if (!w) return;
      {
        std::lock_guard cancel_guard(m_);
        auto it = std::find(waits_.begin(), waits_.end(), w);
        if (it == waits_.end()) return;
        waits_.erase(it);
      }
      complete(std::move(w), asio::error::operation_aborted);
    });
  }
}

void ManualClock::complete(std::shared_ptr<Wait> wait, boost::system::error_code ec) {
  auto ex = asio::get_associated_executor(wait->handler, wait->executor);
  auto io_ex = wait->executor;
  asio::post(io_ex, asio::bind_executor(ex, [wait = std::move(wait), ec]() mutable {
               asio::get_associated_cancellation_slot(wait->handler).clear();
               std::move(wait->handler)(ec);
             }));
}

void ManualClock::advance(std::chrono::nanoseconds d) { advance_to(steady_now() + d); }

void ManualClock::advance_to(SteadyTime t) {
  std::vector<std::shared_ptr<Wait>> due;
  {
    std::lock_guard guard(m_);
    const SteadyTime now = SteadyTime(std::chrono::hours(1)) + elapsed_;
    if (t > now) elapsed_ += t - now;
    const SteadyTime reached = SteadyTime(std::chrono::hours(1)) + elapsed_;
    while (!waits_.empty() && waits_.front()->deadline <= reached) {
      due.push_back(std::move(waits_.front()));
      waits_.pop_front();
    }
  }
  for (auto& wait : due) complete(std::move(wait), {});
}

std::optional<Clock::SteadyTime> ManualClock::next_deadline() const {
  std::lock_guard guard(m_);
  if (waits_.empty()) return std::nullopt;
  return waits_.front()->deadline;
}

size_t ManualClock::pending_sleeps() const {
  std::lock_guard guard(m_);
  return waits_.size();
}

}  // namespace korvath
