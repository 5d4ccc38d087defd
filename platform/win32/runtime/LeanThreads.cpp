// The few thread functions that the C++ runtime itself calls, on the system's own primitives, in
// place of the thread library of the compiler's posix thread model (some 32 KB); linked into the
// shipped Windows programs alone, which start their one helper thread through HelperThread.
//
// The runtime uses them for its own bookkeeping: a lock around the unwinder's table of frame
// records, the one-time set-up of both, and the per-thread slots of thread-local variables (the
// exception being handled is one). Were other code to call a function of that library that is not
// here, its object file would come with its own definitions of these and the link would fail with
// "multiple definition".
#include <pthread.h>
#include <windows.h>

#include <cerrno>

namespace {

// A lock that is held only for a few instructions and rarely wanted by two threads at once: a word
// taken by compare-and-swap, the waiting thread giving its processor away meanwhile. The static
// initializer's value counts as free.
constexpr intptr_t kHeld = 1;

// Thread-local slots that end with a thread have a destructor, which the system calls with the
// slot's value at the thread's end through a callback of its own calling convention: one callback
// for each slot that has one.
constexpr long kKeysWithDestructor = 8;
void (*keyDestructors[kKeysWithDestructor])(void*);
long keysWithDestructor = 0;

template <long N>
void WINAPI EndOfThread(void* value) {
  if (value) keyDestructors[N](value);
}

constexpr PFLS_CALLBACK_FUNCTION kCallbacks[kKeysWithDestructor] = {
    EndOfThread<0>, EndOfThread<1>, EndOfThread<2>, EndOfThread<3>,
    EndOfThread<4>, EndOfThread<5>, EndOfThread<6>, EndOfThread<7>};

}  // namespace

extern "C" {

int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t*) {
  *m = 0;
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t*) { return 0; }

int pthread_mutex_lock(pthread_mutex_t* m) {
  for (;;) {
    const intptr_t seen = *static_cast<volatile intptr_t*>(m);
    if (seen != kHeld && __sync_bool_compare_and_swap(m, seen, kHeld)) return 0;
    SwitchToThread();
  }
}

int pthread_mutex_unlock(pthread_mutex_t* m) {
  __atomic_store_n(m, intptr_t(0), __ATOMIC_RELEASE);
  return 0;
}

int pthread_once(pthread_once_t* once, void (*run)(void)) {
  // 0: not yet; 1: running on some thread; 2: done.
  if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == 2) return 0;
  if (__sync_bool_compare_and_swap(once, 0, 1)) {
    run();
    __atomic_store_n(once, 2, __ATOMIC_RELEASE);
    return 0;
  }
  while (__atomic_load_n(once, __ATOMIC_ACQUIRE) != 2) SwitchToThread();
  return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  PFLS_CALLBACK_FUNCTION callback = nullptr;
  if (destructor) {
    const long slot = __sync_fetch_and_add(&keysWithDestructor, 1);
    if (slot >= kKeysWithDestructor) return EAGAIN;
    keyDestructors[slot] = destructor;
    callback = kCallbacks[slot];
  }
  const DWORD index = FlsAlloc(callback);
  if (index == FLS_OUT_OF_INDEXES) return EAGAIN;
  *key = index;
  return 0;
}

void* pthread_getspecific(pthread_key_t key) {
  // The system's query clears the last error, which the caller may be about to read.
  const DWORD error = GetLastError();
  void* value = FlsGetValue(key);
  SetLastError(error);
  return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  return FlsSetValue(key, const_cast<void*>(value)) ? 0 : ENOMEM;
}

}  // extern "C"
