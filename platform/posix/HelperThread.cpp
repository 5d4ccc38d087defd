#include "platform/HelperThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct HelperThread::State {
  std::mutex lock;
  std::condition_variable changed;
  std::thread thread;
};

HelperThread::HelperThread(void (*run)(void*), void* context) : state_(std::make_unique<State>()) {
  state_->thread = std::thread(run, context);
}

HelperThread::~HelperThread() {
  if (Joinable()) Join();
}

void HelperThread::Join() { state_->thread.join(); }
bool HelperThread::Joinable() const { return state_->thread.joinable(); }
void HelperThread::Lock() { state_->lock.lock(); }
void HelperThread::Unlock() { state_->lock.unlock(); }

void HelperThread::Wait() {
  // The lock is held by the caller; the guard only lends it to the wait.
  std::unique_lock<std::mutex> hold(state_->lock, std::adopt_lock);
  state_->changed.wait(hold);
  hold.release();
}

void HelperThread::NotifyAll() { state_->changed.notify_all(); }
