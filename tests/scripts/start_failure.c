// A DLL that fails its start the way a Wine DLL sometimes does: while the
// counter file named by VELMORA_TEST_START_FAILURES holds a number above
// zero, each process attach lowers it by one and refuses the attach, so the
// loader aborts the process with STATUS_DLL_INIT_FAILED before its code runs.
#include <windows.h>

#include <stdio.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("VELMORA_TEST_START_FAILURES", path, sizeof path);
  if (n == 0 || n >= sizeof path) return TRUE;
  FILE* f = fopen(path, "r+");
  if (!f) return TRUE;
  int left = 0;
  BOOL ok = TRUE;
  if (fscanf(f, "%d", &left) == 1 && left > 0) {
    rewind(f);
    fprintf(f, "%d\n", left - 1);
    ok = FALSE;
  }
  fclose(f);
  return ok;
}

__declspec(dllexport) int start_failure_linked(void) { return 0; }
