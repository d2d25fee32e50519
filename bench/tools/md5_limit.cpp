// The upload's digest limit: the storage SDK's own MD5 on one core, over the
// file read in the pieces the SDK sends. Only the digest is timed; the reads
// between pieces are not, as the SDK reads the next piece while it digests.
//
//   bench_md5.exe <file> [piece MiB]
//
// Prints one JSON line: bytes, seconds (digest only), md5.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fast_md5.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_md5 <file> [piece MiB]\n");
    return 2;
  }
  const size_t piece = (argc == 3 ? static_cast<size_t>(_wtoi(argv[2])) : 4) << 20;
  if (piece == 0) {
    std::fprintf(stderr, "bench_md5: the piece size must be at least 1 MiB\n");
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "bench_md5: cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::vector<char> buffer(piece);
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  LONGLONG ticks = 0;
  unsigned long long bytes = 0;
  cos_sdk::FastMd5 md5;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(piece), &got, nullptr)) {
      std::fprintf(stderr, "bench_md5: read failed (error %lu)\n", GetLastError());
      return 1;
    }
    if (got == 0) break;
    QueryPerformanceCounter(&start);
    md5.Update(buffer.data(), got);
    QueryPerformanceCounter(&end);
    ticks += end.QuadPart - start.QuadPart;
    bytes += got;
  }
  CloseHandle(file);
  const std::string hex = md5.HexDigest();
  std::printf("{\"bytes\":%llu,\"seconds\":%.6f,\"md5\":\"%s\"}\n", bytes,
              static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart), hex.c_str());
  return 0;
}
