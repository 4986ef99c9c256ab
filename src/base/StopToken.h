#pragma once

#include <atomic>
#include <exception>

// The one way to stop a long job: the owner (a window's cancel button, the program closing) calls
// requestStop() from any thread, the job looks at stopRequested() between steps. True always means
// "stop". A job that must unwind from deep inside throws JobStopped, which its runner catches.
class StopToken {
  public:
    void requestStop() noexcept { m_stop.store(true, std::memory_order_relaxed); }
    bool stopRequested() const noexcept { return m_stop.load(std::memory_order_relaxed); }
    void reset() noexcept { m_stop.store(false, std::memory_order_relaxed); }

  private:
    std::atomic_bool m_stop{false};
};

// Thrown by a job that saw its stop token set; never shown as an error.
class JobStopped : public std::exception {
  public:
    const char* what() const noexcept override { return "stopped"; }
};
