#pragma once
// One helper thread and the lock and condition that it shares with the thread that started it, on
// the system's own primitives, so that the Windows program links no thread library for the one
// thread it starts.
#include <memory>

class HelperThread {
 public:
  // Starts run(context) on a thread of its own; throws Exception when the system gives none.
  HelperThread(void (*run)(void* context), void* context);
  // Joins the thread when it was not joined yet.
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Waits until run has returned; once only.
  void Join();
  bool Joinable() const;

  void Lock();
  void Unlock();
  // With the lock held: lets it go until NotifyAll is called, then holds it again. May return
  // without a call, so the caller looks at what it waits for again.
  void Wait();
  void NotifyAll();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
