#ifndef RUNNER_SCOPED_HANDLE_H_
#define RUNNER_SCOPED_HANDLE_H_

#include <memory>
#include <type_traits>

// Sole owner of a Win32 handle or system-allocated block, released by
// `Release` when the owner goes: ScopedHandle<HANDLE, &CloseHandle>,
// ScopedHandle<wchar_t**, &LocalFree>, ... A null handle is not released.
template <typename Handle, auto Release>
struct HandleReleaser {
  using pointer = Handle;
  void operator()(Handle handle) const { Release(handle); }
};

template <typename Handle, auto Release>
using ScopedHandle =
    std::unique_ptr<std::remove_pointer_t<Handle>, HandleReleaser<Handle, Release>>;

#endif  // RUNNER_SCOPED_HANDLE_H_
