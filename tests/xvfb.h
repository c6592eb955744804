// An X server of a test's or a benchmark's own: Xvfb on a display it chose
// as free, and a connection to it. It ends with the object, or with the
// process that started it if that ends first (a crash runs no destructor).
#pragma once

#include <sys/types.h>

#include <string>

// Xlib's own name for a connection, without its macros (None, Bool, Status).
typedef struct _XDisplay Display;

constexpr const char* kXvfbProgram = "/usr/bin/Xvfb";

// fork(), where the child ends with its parent: for the programs a test
// starts against its server, so that a test that crashes leaves nothing
// running. -1 where fork failed.
pid_t StartProcessEndingWithParent();

class OwnXServer {
 public:
  OwnXServer() = default;
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  ~OwnXServer();

  // False where Xvfb is missing, did not start or cannot be reached.
  bool Start();

  // The server goes as at a logout: killed, every client's connection cut.
  // This side's connection is dropped without a word to the server.
  void Kill();

  pid_t pid() const { return pid_; }
  const std::string& name() const { return name_; }  // ":N", for DISPLAY
  Display* display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};
