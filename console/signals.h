// Signal catching as the backends that run under a shell share it. Private
// to console/.
#pragma once

#include <signal.h>

#include "console/backend.h"

// Restarting keeps other code's reads (ANSI.TAB) from failing with EINTR;
// a wait for input or events returns early whatever this says.
inline void CatchSignal(int signalNumber, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

// The first ending signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) decides the
// exit status; later ones change nothing, so a logout's SIGTERM and the
// hangup after it end with SIGTERM's. Safe inside a signal handler.
inline void NoteEndingSignal(volatile sig_atomic_t& first, int signalNumber) {
  if (first == 0) first = signalNumber;
}

// The status a shell shows for a program its signal ended, 128 + the
// signal, but Ctrl+Break's for SIGINT.
constexpr int StatusOfEndingSignal(int signalNumber) {
  return signalNumber == SIGINT ? kBreakStatus : 128 + signalNumber;
}
