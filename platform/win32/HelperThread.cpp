#include "platform/HelperThread.h"

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"
#include "platform/win32/WinApi.h"

struct HelperThread::State {
  void* lock = nullptr;
  void* changed = nullptr;
  void* thread = nullptr;
  winapi::ThreadStart start = {};
};

HelperThread::HelperThread(void (*run)(void*), void* context) : state_(std::make_unique<State>()) {
  state_->start = winapi::ThreadStart{run, context};
  state_->thread = winapi::StartThread(&state_->start);
  // The failure a thread library reports when the system gives no thread.
  if (!state_->thread) throw Exception(strerror(EAGAIN));
}

HelperThread::~HelperThread() {
  if (Joinable()) Join();
}

void HelperThread::Join() {
  winapi::JoinThread(state_->thread);
  state_->thread = nullptr;
}

bool HelperThread::Joinable() const { return state_->thread != nullptr; }
void HelperThread::Lock() { winapi::Lock(&state_->lock); }
void HelperThread::Unlock() { winapi::Unlock(&state_->lock); }
void HelperThread::Wait() { winapi::SleepOn(&state_->changed, &state_->lock); }
void HelperThread::NotifyAll() { winapi::WakeAll(&state_->changed); }
