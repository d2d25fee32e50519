#ifndef VELMORA_PLATFORM_ENGINE_FLUTTER_EXPORT_H_
#define VELMORA_PLATFORM_ENGINE_FLUTTER_EXPORT_H_

// The engine library's C functions are exported from flutter_windows.dll and
// imported by everything else. The stub build used by unit tests links them
// statically and defines FLUTTER_DESKTOP_STATIC.
#if defined(FLUTTER_DESKTOP_STATIC)
#define FLUTTER_EXPORT
#elif defined(FLUTTER_DESKTOP_LIBRARY)
#define FLUTTER_EXPORT __declspec(dllexport)
#else
#define FLUTTER_EXPORT __declspec(dllimport)
#endif

#endif  // VELMORA_PLATFORM_ENGINE_FLUTTER_EXPORT_H_
