// The program started by the script tests: it imports start_failure.dll, so
// that DLL's attach runs before main, and counts with that DLL's counter.
//   start_probe.exe CODE       prints "started", exits with CODE
//   start_probe.exe wait FILE  writes FILE once running, then waits forever
// While the counter file named by VELMORA_TEST_MAP_FAILURES holds a number
// above zero, a start lowers it by one and ends the way wine64 ends when it
// cannot map a new process's shared user data: Wine's one error line on the
// standard error, exit code 1, nothing else.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__declspec(dllimport) int start_failure_take(const char* variable);

int main(int argc, char** argv) {
  if (start_failure_take("VELMORA_TEST_MAP_FAILURES")) {
    // Written as it is: the C runtime's text mode would add a CR.
    static const char line[] =
        "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, sizeof line - 1, &written, NULL);
    return 1;
  }
  if (argc == 3 && strcmp(argv[1], "wait") == 0) {
    FILE* f = fopen(argv[2], "w");
    if (!f) return 2;
    fputs("running\n", f);
    fclose(f);
    for (;;) Sleep(INFINITE);
  }
  printf("started\n");
  fflush(stdout);
  return argc > 1 ? atoi(argv[1]) : 0;
}
