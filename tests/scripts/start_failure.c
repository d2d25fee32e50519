// A DLL that fails its start the way a Wine DLL sometimes does: while the
// counter file named by VELMORA_TEST_START_FAILURES holds a number above
// zero, each process attach lowers it by one and refuses the attach, so the
// loader aborts the process with STATUS_DLL_INIT_FAILED before its code runs.
#include <windows.h>

#include <stdio.h>

// While the counter file named by the environment variable `variable` holds
// a number above zero, lowers it by one and returns 1; else returns 0.
__declspec(dllexport) int start_failure_take(const char* variable) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA(variable, path, sizeof path);
  if (n == 0 || n >= sizeof path) return 0;
  FILE* f = fopen(path, "r+");
  if (!f) return 0;
  int left = 0;
  int taken = fscanf(f, "%d", &left) == 1 && left > 0;
  if (taken) {
    rewind(f);
    fprintf(f, "%d\n", left - 1);
  }
  fclose(f);
  return taken;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  return !start_failure_take("VELMORA_TEST_START_FAILURES");
}
