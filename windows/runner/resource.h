#ifndef RUNNER_RESOURCE_H_
#define RUNNER_RESOURCE_H_

// The application icon, also the one the window class takes.
#define IDI_APP_ICON 101

#endif  // RUNNER_RESOURCE_H_
