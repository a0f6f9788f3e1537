#pragma once
// Visibility of the host-library classes. Everything is built with hidden visibility by
// default; the classes a host or the system reaches across a shared-library boundary carry
// this macro.
#if defined(_WIN32)
#if defined(BF_HOST_BUILDING)
#define BF_HOST_API __declspec(dllexport)
#else
#define BF_HOST_API __declspec(dllimport)
#endif
#else
#define BF_HOST_API __attribute__((visibility("default")))
#endif
