#pragma once

// Checks for the two kinds of error.
//
// ORVEX_ASSERT(cond[, format, args...]) states what engine code itself must
// get right (a programmer error). Where ORVEX_ASSERTS_ENABLED is 1 (the test
// and sanitizer builds) a false condition is logged in assert mode with its
// file and line, and the test main turns that into a test failure; otherwise
// the condition is not evaluated and nothing is compiled in. Control goes on
// after a failed assert in either case.
//
// ORVEX_ERROR_RETURN(cond, value, format, args...) states what data from
// outside (files, scripts, callers' input) must satisfy. When the condition
// is false the message is logged as an error with its file and line and the
// enclosing function returns value; in every build. ORVEX_REPORT_RETURN
// takes the mode and the instance id of a context object as well. The _VOID
// forms return from a function without a result.
//
// The policy is "Logging and errors" in docs/architecture.md: never assert on
// data a player can ship.

#include "Runtime/Core/Log/LogMessage.h"

#ifndef ORVEX_ASSERTS_ENABLED
#define ORVEX_ASSERTS_ENABLED 0
#endif

#if ORVEX_ASSERTS_ENABLED
// Logs "Assertion failed: <condition>", followed by ": <message>" when a
// message is given; the message format must be a string literal.
#define ORVEX_ASSERT(cond, ...)                                                                                        \
    ((cond) ? static_cast<void>(0) : ORVEX_ASSERT_LOG_(#cond, "" __VA_OPT__(": ") __VA_ARGS__))
#define ORVEX_ASSERT_LOG_(expression, format, ...)                                                                     \
    LogMessageFormat(__FILE__, __LINE__, kLogModeAssert, 0, "Assertion failed: %s" format,                             \
                     expression __VA_OPT__(, ) __VA_ARGS__)
#else
// sizeof keeps the names in the condition used without evaluating them.
#define ORVEX_ASSERT(cond, ...) static_cast<void>(sizeof(!(cond)))
#endif

#define ORVEX_REPORT_RETURN(cond, mode, instanceId, value, ...)                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(cond))                                                                                                   \
        {                                                                                                              \
            LogMessageFormat(__FILE__, __LINE__, (mode), (instanceId), __VA_ARGS__);                                   \
            return value;                                                                                              \
        }                                                                                                              \
    } while (0)

#define ORVEX_REPORT_RETURN_VOID(cond, mode, instanceId, ...)                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(cond))                                                                                                   \
        {                                                                                                              \
            LogMessageFormat(__FILE__, __LINE__, (mode), (instanceId), __VA_ARGS__);                                   \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

#define ORVEX_ERROR_RETURN(cond, value, ...) ORVEX_REPORT_RETURN(cond, kLogModeError, 0, value, __VA_ARGS__)
#define ORVEX_ERROR_RETURN_VOID(cond, ...) ORVEX_REPORT_RETURN_VOID(cond, kLogModeError, 0, __VA_ARGS__)
