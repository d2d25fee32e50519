// The program started by the script tests: it imports start_failure.dll, so
// that DLL's attach runs before main.
//   start_probe.exe CODE       prints "started", exits with CODE
//   start_probe.exe wait FILE  writes FILE once running, then waits forever
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__declspec(dllimport) int start_failure_linked(void);

int main(int argc, char** argv) {
  start_failure_linked();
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
