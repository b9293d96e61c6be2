#pragma once
// The bytes the process's heap holds at this moment, for tests that measure what a structure keeps in
// memory (a difference of two readings around building it; other threads must be quiet meanwhile):
// the C library's count of the blocks handed out, their bookkeeping included, or under AddressSanitizer
// its allocator's count of the bytes asked for. ThreadSanitizer's allocator counts whole size classes,
// a fifth more and worse, so there is no exact reading under it.
#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#define VELQUIST_HEAP_READING 0
#elif defined(__SANITIZE_ADDRESS__)
#define VELQUIST_HEAP_READING 2
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELQUIST_HEAP_READING 0
#elif __has_feature(address_sanitizer)
#define VELQUIST_HEAP_READING 2
#endif
#endif
#ifndef VELQUIST_HEAP_READING
#define VELQUIST_HEAP_READING 1
#endif

#if VELQUIST_HEAP_READING == 1
#include <malloc.h>
#else
// The sanitizers' runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace velquist::test {

inline constexpr bool kHeapReadingExact = VELQUIST_HEAP_READING != 0;

inline std::size_t heap_in_use() {
#if VELQUIST_HEAP_READING == 1
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return __sanitizer_get_current_allocated_bytes();
#endif
}

}  // namespace velquist::test
