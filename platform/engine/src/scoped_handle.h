#ifndef VELMORA_ENGINE_SCOPED_HANDLE_H_
#define VELMORA_ENGINE_SCOPED_HANDLE_H_

#include <memory>
#include <type_traits>

namespace velmora_engine {

// Sole owner of a Win32 handle, released by `Release` when the owner goes:
// ScopedHandle<HBRUSH, &DeleteObject>, ScopedHandle<HMODULE, &FreeLibrary>.
// A null handle is not released. (The host has its own: the engine library
// shares no code with the program that loads it.)
template <typename Handle, auto Release>
struct HandleReleaser {
  using pointer = Handle;
  void operator()(Handle handle) const { Release(handle); }
};

template <typename Handle, auto Release>
using ScopedHandle =
    std::unique_ptr<std::remove_pointer_t<Handle>, HandleReleaser<Handle, Release>>;

}  // namespace velmora_engine

#endif  // VELMORA_ENGINE_SCOPED_HANDLE_H_
