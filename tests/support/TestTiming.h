#pragma once
// Upper time bounds in tests are for "it ends, and soon": sanitizer builds run several times
// slower, so the slack above a time-out grows with them instead of making the test flaky.

namespace testsupport {

// Built with AddressSanitizer or ThreadSanitizer (GCC names them one way, Clang another).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

inline constexpr int kSlowdown = kSanitized ? 4 : 1;

// ms of slack in a normal build, more in a slower one.
constexpr int Slack(int ms) { return ms * kSlowdown; }

}  // namespace testsupport
