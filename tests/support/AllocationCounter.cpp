// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationCounter.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TAVO_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  // Nested in its own #if because a preprocessor without __has_feature cannot parse the call, even
  // behind a failed defined().
  #define TAVO_SANITIZED 1
 #endif
#endif
#ifndef TAVO_SANITIZED
 // Always defined as 0 or 1, since countsMalloc() uses it in an ordinary expression too.
 #define TAVO_SANITIZED 0
#endif

// ThreadSanitizer's runtime brings its own operator new/delete, so nothing can be counted
// there; that build only runs the concurrency tests.
#if defined(__SANITIZE_THREAD__)
 #define TAVO_THREAD_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TAVO_THREAD_SANITIZED 1
 #endif
#endif
#ifndef TAVO_THREAD_SANITIZED
 #define TAVO_THREAD_SANITIZED 0
#endif

namespace
{
// Per thread, so other threads' allocations do not count and no synchronisation is needed. The
// totals are never reset; each scope subtracts its starting values.
thread_local bool counting = false;
thread_local int64_t allocationCount = 0;
thread_local int64_t lockCount = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}
} // namespace

#if ! TAVO_THREAD_SANITIZED
// operator new is replaceable everywhere, also under AddressSanitizer.
void* operator new (std::size_t size)
{
    // Where malloc is replaced as well, one new adds two: one here and one inside malloc. Compare
    // the count with zero, not with an expected number of allocations.
    noteAllocation();
    // malloc (0) may return null, but new must return a distinct pointer even for size 0.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif

#if ! TAVO_SANITIZED
// JUCE's HeapBlock and many C libraries allocate with malloc directly, so catch those too.
extern "C"
{
// glibc's own entry points. Calling malloc from the replacement would recurse, and looking it up
// with dlsym could allocate in turn.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}
void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}
void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}
void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}
void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}
int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    // posix_memalign reports failure through its return value, not errno.
    return *out != nullptr ? 0 : 12; // ENOMEM
}

using MutexLockFn = int (*) (pthread_mutex_t*);
static MutexLockFn realMutexLock()
{
    // RTLD_NEXT finds the definition after this one, the real lock. A function-local static also
    // serves a mutex locked before this file's own initialisers have run.
    static const auto fn = reinterpret_cast<MutexLockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return fn;
}
// Does the lookup at start-up, so that it does not fall inside a counted scope.
[[maybe_unused]] static const MutexLockFn resolvedAtStartup = realMutexLock();

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        ++lockCount;
    return realMutexLock() (mutex);
}
}
#endif

namespace tavo::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    // The snapshot comes before counting starts: with a total of 7 here and 9 later, violations()
    // gives 2.
    start = { allocationCount, lockCount };
    counting = true;
}

// Do not nest scopes on one thread: the inner one's end switches counting off for the outer one
// too.
ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }

RealtimeViolations ScopedAllocationCounter::violations() const
{
    return { allocationCount - start.allocations, lockCount - start.locks };
}

// The mutex replacement is under the same condition, so where this is false the lock count stays 0
// as well.
bool ScopedAllocationCounter::countsMalloc() { return ! TAVO_SANITIZED; }
} // namespace tavo::test
