#pragma once

#include <atomic>
#include <memory>

namespace gelmira {

// A request to stop, set from a signal handler or another thread and read by
// the station between results: the result being handled finishes, the rest of
// the tick is skipped. Copies share one flag.
class StopRequest {
public:
    void request() { flag_->store(true); }
    bool requested() const { return flag_->load(); }
    void reset() { flag_->store(false); }
    // The flag itself, for a signal handler (a lock-free atomic is safe there).
    std::atomic<bool>* flag() const { return flag_.get(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace gelmira
