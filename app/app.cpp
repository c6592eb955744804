// Program entry, the edit loop and shutdown.
#include "app/app.h"

#include <cstring>

#include "canvas/canvas.h"
#include "console/console.h"
#include "editing/editing.h"
#include "intro/intro.h"
#include "status/status.h"

EditorState editor;
int16_t quitRequested;

namespace {

// Every record starts zero, as a freshly loaded program's data does; a test
// that runs the program again gets the same start.
void ZeroGlobalState() {
  editor = EditorState{};
  quitRequested = 0;
  std::memset(&canvas, 0, sizeof canvas);
  pageStore = PageStore{};
  std::memset(&charSetTable, 0, sizeof charSetTable);
}

}  // namespace

// ---- What the console asks of the editor ----

int EditorScreenRows() { return editor.screenRows; }
int EditorCurrentPage() { return editor.currentPage; }

// FNV-1a over each page's drawing where it lies: in the canvas while it is
// the current page, else in its block.
uint64_t EditorDrawingsFingerprint() {
  uint64_t hash = 14695981039346656037ull;
  for (int page = 1; page <= pageStore.pageCount; ++page) {
    const uint8_t* drawing = page == editor.currentPage ? canvas.bytes : pageStore.pageBlocks[page - 1]->bytes;
    for (int i = 0; i < kCanvasBytes; ++i) hash = (hash ^ drawing[i]) * 1099511628211ull;
  }
  return hash;
}

// The file mode is not built yet: nothing is opened, kept or counted.
bool EditorOpenFile(const char*) { return false; }
int EditorUnsavedPages() { return 0; }
void EditorBeforeExit(int) {}

void StartUp() {
  ZeroGlobalState();
  StartConsole();
  SetStartupTextMode();
  editor.screenRows = 25;
  AllocatePages();
  InitPages();
  InitEditor();
  RenderViewport(1);
  DrawStatusLine();
}

void EditLoop() {
  quitRequested = 0;
  do {
    ClampViewport();
    DrawStatusLine();
    SetCursorPos(static_cast<uint8_t>(editor.cursorCol), static_cast<uint8_t>(editor.cursorRow));
    while (!KeyAvailable()) {
    }
    editor.lastKey = ReadKeyCode();
    if (editor.lastKey == 0) {
      editor.lastKey = ReadKeyCode();
      HandleExtendedKey();
      // Also drops what the colour chooser or the format screen read last.
      editor.lastKey = 0;
    }
    HandlePlainKey();
  } while (quitRequested != 1);
}

void ShutDown() {
  ReleasePages();
  StopConsole();
}

int RunProgram() {
  StartUp();
  EditLoop();
  ShutDown();
  return 0;
}
