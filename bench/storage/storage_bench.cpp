// Upload and download of one file through the host's storage client, timed
// inside the process so that Wine's start-up does not count.
//
//   storage_bench.exe <local file> <object key> <download target>
//
// Prints "upload_s=", "download_s=", "bytes=" and "peak_rss_mib=" lines.
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "object_storage_client.h"

namespace {

// WideCharToMultiByte is called twice: the first call, with length -1, returns the byte count
// including the terminating null. The string is sized one byte shorter, so the null is not part of
// its contents. When the first call fails it returns 0 and the result is empty.
std::string Utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, &out[0], n, nullptr, nullptr);
  return out;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: storage_bench <local file> <object key> <download target>\n");
    return 2;
  }
  const std::string file = Utf8(argv[1]);
  const std::string key = Utf8(argv[2]);
  const std::string target = Utf8(argv[3]);

  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(argv[1], GetFileExInfoStandard, &info)) {
    std::fprintf(stderr, "storage_bench: cannot read %s\n", file.c_str());
    return 1;
  }
  // The size comes in two 32-bit halves. For example, high 1 and low 5 give 4294967301 bytes.
  const unsigned long long bytes =
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;

  auto t0 = std::chrono::steady_clock::now();
  // Each transfer uses its own client object. The timed span covers only the call itself.
  const std::string url = ObjectStorageClient().Upload(file, key);
  auto t1 = std::chrono::steady_clock::now();
  // The download is tried only when the upload returned a non-empty URL. After a failed upload, t1
  // to t2 measures almost nothing.
  const bool downloaded = !url.empty() && ObjectStorageClient().Download(target, key);
  auto t2 = std::chrono::steady_clock::now();

  // pmc is zeroed first, so a failed query reports 0. The peak covers both transfers.
  PROCESS_MEMORY_COUNTERS pmc = {};
  pmc.cb = sizeof(pmc);
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));

  // The figures are printed even after a failure; the exit code and stderr say which step failed.
  std::printf("bytes=%llu\nupload_s=%.6f\ndownload_s=%.6f\npeak_rss_mib=%.1f\n", bytes,
              Seconds(t0, t1), Seconds(t1, t2),
              static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0));
  std::fflush(stdout);
  if (url.empty() || !downloaded) {
    std::fprintf(stderr, "storage_bench: %s failed\n", url.empty() ? "upload" : "download");
    return 1;
  }
  return 0;
}
