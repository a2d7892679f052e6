/*
 * Defines the one property check the fuzzers use. A false condition prints the file, the line and
 * the condition's source text to stderr, then aborts.
 */
#pragma once
// A failed property aborts the run, so libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

// The do/while(false) wrapper makes the macro a single statement, so it works after an unbraced
// if. #condition prints the expression as written.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
