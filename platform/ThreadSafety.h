// Annotations for clang's thread-safety analysis (-Wthread-safety): the lock types are
// capabilities and members say which lock guards them, so that a member touched without
// its lock fails the clang build. Other compilers ignore them.
#pragma once

#if defined(__clang__)
#define KVTLL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KVTLL_THREAD_ANNOTATION(x)
#endif

#define KVTLL_CAPABILITY(name) KVTLL_THREAD_ANNOTATION(capability(name))
#define KVTLL_SCOPED_CAPABILITY KVTLL_THREAD_ANNOTATION(scoped_lockable)
#define KVTLL_GUARDED_BY(lock) KVTLL_THREAD_ANNOTATION(guarded_by(lock))
#define KVTLL_REQUIRES(...) KVTLL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define KVTLL_ACQUIRE(...) KVTLL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KVTLL_RELEASE(...) KVTLL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define KVTLL_TRY_ACQUIRE(...) KVTLL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define KVTLL_RETURN_CAPABILITY(lock) KVTLL_THREAD_ANNOTATION(lock_returned(lock))
// For the lock primitives themselves, whose bodies take and drop locks on purpose.
#define KVTLL_NO_THREAD_SAFETY_ANALYSIS KVTLL_THREAD_ANNOTATION(no_thread_safety_analysis)
