#pragma once
// Visibility of the system's exported interface. The library is built with hidden visibility;
// exported classes and functions carry BLOCKFLOW_API.
#if defined(_WIN32)
#if defined(BLOCKFLOW_BUILDING)
#define BLOCKFLOW_API __declspec(dllexport)
#else
#define BLOCKFLOW_API __declspec(dllimport)
#endif
#else
#define BLOCKFLOW_API __attribute__((visibility("default")))
#endif
