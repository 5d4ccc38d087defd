#include "platform/HelperThread.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

namespace {

struct Launch {
  void (*run)(void*);
  void* context;
};

DWORD WINAPI Start(void* launch) {
  const Launch* l = static_cast<const Launch*>(launch);
  l->run(l->context);
  return 0;
}

}  // namespace

struct HelperThread::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
  HANDLE thread = nullptr;
  Launch launch = {};
};

HelperThread::HelperThread(void (*run)(void*), void* context) : state_(std::make_unique<State>()) {
  state_->launch = Launch{run, context};
  state_->thread = CreateThread(nullptr, 0, Start, &state_->launch, 0, nullptr);
  // The failure a thread library reports when the system gives no thread.
  if (!state_->thread) throw Exception(strerror(EAGAIN));
}

HelperThread::~HelperThread() {
  if (Joinable()) Join();
}

void HelperThread::Join() {
  WaitForSingleObject(state_->thread, INFINITE);
  CloseHandle(state_->thread);
  state_->thread = nullptr;
}

bool HelperThread::Joinable() const { return state_->thread != nullptr; }
void HelperThread::Lock() { AcquireSRWLockExclusive(&state_->lock); }
void HelperThread::Unlock() { ReleaseSRWLockExclusive(&state_->lock); }
void HelperThread::Wait() { SleepConditionVariableSRW(&state_->changed, &state_->lock, INFINITE, 0); }
void HelperThread::NotifyAll() { WakeAllConditionVariable(&state_->changed); }
