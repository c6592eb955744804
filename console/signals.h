// Signal catching as the backends that run under a shell share it. Private
// to console/.
#pragma once

#include <signal.h>

// Restarting keeps other code's reads (ANSI.TAB) from failing with EINTR;
// a wait for input or events returns early whatever this says.
inline void CatchSignal(int signalNumber, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}
