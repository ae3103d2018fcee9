#pragma once
// Which sanitizer this test program was built with, under gcc or clang.
#if defined(__SANITIZE_THREAD__)
#define PRISMAL_TEST_UNDER_TSAN 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PRISMAL_TEST_UNDER_ASAN 1
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) && ! defined(PRISMAL_TEST_UNDER_TSAN)
#define PRISMAL_TEST_UNDER_TSAN 1
#endif
#if __has_feature(address_sanitizer) && ! defined(PRISMAL_TEST_UNDER_ASAN)
#define PRISMAL_TEST_UNDER_ASAN 1
#endif
#endif
