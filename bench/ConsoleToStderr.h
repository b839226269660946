#pragma once

// Console lines sent to stderr for as long as the object lives, so that
// stdout carries the benchmark's own report (JSON for tools/bench) alone:
// for benchmarks whose device or engine prints while it starts or runs.

#include <unistd.h>

#include <cstdio>

class ConsoleToStderr
{
public:
    ConsoleToStderr()
    {
        std::fflush(stdout);
        m_Saved = dup(STDOUT_FILENO);
        if (m_Saved >= 0)
            dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~ConsoleToStderr()
    {
        std::fflush(stdout);
        if (m_Saved >= 0)
        {
            dup2(m_Saved, STDOUT_FILENO);
            close(m_Saved);
        }
    }
    ConsoleToStderr(const ConsoleToStderr&) = delete;
    ConsoleToStderr& operator=(const ConsoleToStderr&) = delete;

private:
    int m_Saved = -1;
};
