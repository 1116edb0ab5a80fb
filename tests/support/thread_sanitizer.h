#pragma once
// TARVEL_THREAD_SANITIZER: 1 in a build under ThreadSanitizer (GCC's and clang's ways of saying
// so), else 0.

#if defined(__SANITIZE_THREAD__)
#define TARVEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVEL_THREAD_SANITIZER 1
#endif
#endif
#ifndef TARVEL_THREAD_SANITIZER
#define TARVEL_THREAD_SANITIZER 0
#endif
