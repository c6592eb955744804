// A file dropped on the window: the window backend itself on SDL's offscreen
// driver, fed made-up drop and text events, with an editor of the test's own
// that notes each file it is asked to open and each key it reads.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"

namespace {

// What the editor saw, in order: "key X" for a key it read, "open PATH"
// for a file it was handed.
std::vector<std::string> seen;

}  // namespace

// ---- The editor, as far as the window asks for it ----

int EditorScreenRows() { return 25; }
int EditorCurrentPage() { return 1; }
uint64_t EditorDrawingsFingerprint() { return 0; }
bool EditorOpenFile(const char* path) {
  seen.push_back(std::string("open ") + path);
  return true;
}
int EditorUnsavedPages() { return 0; }
void EditorBeforeExit(int) {}

namespace {

void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

void PushText(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  Push(event);
}

// The file's name in a string of SDL's own, which the backend frees.
void PushDroppedFile(const char* path) {
  SDL_Event event{};
  event.type = SDL_DROPFILE;
  event.drop.file = SDL_strdup(path);
  Push(event);
}

void PushDropEdge(Uint32 type) {
  SDL_Event event{};
  event.type = type;
  Push(event);
}

// Waits for keys as the edit loop does, reading each, until the editor has
// seen `count` things; a few blink phases at most.
void ReadUntilSeen(size_t count) {
  for (int tries = 0; tries < 20 && seen.size() < count; ++tries) {
    if (BackendKeystrokeWaiting()) seen.push_back(std::string("key ") + static_cast<char>(BackendTakeKeystroke().character));
  }
}

class DroppedFile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    BackendStart();
  }
  static void TearDownTestSuite() {
    BackendRestore();
    SDL_Quit();
  }
  void SetUp() override {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    BackendFlushKeystrokes();
    seen.clear();
  }
};

TEST_F(DroppedFile, IsOpenedAtTheNextKeyWaitAfterTheKeysBeforeItAndBeforeTheKeysAfterIt) {
  // SDL gives the desktop's drops only while it takes the event (and tells
  // the X server the window takes drops only then).
  EXPECT_EQ(SDL_EventState(SDL_DROPFILE, SDL_QUERY), SDL_ENABLE);
  PushText("a");
  PushDroppedFile("/some folder/logo.ans");
  PushText("b");
  ReadUntilSeen(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"key a", "open /some folder/logo.ans", "key b"}));
}

TEST_F(DroppedFile, OfSeveralDroppedAtOnceOnlyTheFirstIsOpened) {
  PushDropEdge(SDL_DROPBEGIN);
  PushDroppedFile("/art/one.ans");
  PushDroppedFile("/art/two.ans");
  PushDropEdge(SDL_DROPCOMPLETE);
  PushDropEdge(SDL_DROPBEGIN);
  PushDroppedFile("/art/three.bin");
  PushDropEdge(SDL_DROPCOMPLETE);
  PushText("z");
  ReadUntilSeen(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"open /art/one.ans", "open /art/three.bin", "key z"}));
}

}  // namespace
