#pragma once
// Symbols of the stand-in engine library that the executable imports.

#ifdef SOLVANE_ENGINE_BUILD
#define SOLVANE_ENGINE_API __declspec(dllexport)
#else
#define SOLVANE_ENGINE_API
#endif
