// Program entry, the edit loop and shutdown.
#include "app/app.h"

#include <cstring>

#include "canvas/canvas.h"
#include "console/console.h"
#include "editing/editing.h"
#include "formats/formats.h"
#include "intro/intro.h"
#include "status/status.h"

EditorState editor;
int16_t quitRequested;

namespace {

// Every record starts zero, as a freshly loaded program's data does; a test
// that runs the program again gets the same start.
void ZeroGlobalState() {
  ClearStatusReport();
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

// Every page's drawing where it lies, one fingerprint after another.
uint64_t EditorDrawingsFingerprint() {
  uint64_t hash = 0;
  for (int page = 1; page <= pageStore.pageCount; ++page) {
    hash = hash * 31 + FingerprintOfDrawing(PageDrawing(page));
  }
  return hash;
}

bool EditorOpenFile(const char* path) { return NoteHandedFile(path); }
int EditorUnsavedPages() { return CountUnsavedPages(); }
bool EditorInFileMode() { return InFileMode(); }
void EditorBeforeExit(int) { KeepUnsavedPages(); }

void StartUp() {
  ZeroGlobalState();
  StartConsole();
  SetStartupTextMode();
  editor.screenRows = 25;
  AllocatePages();
  InitPages();
  InitEditor();
  OpenNamedPages();
  RenderViewport(1);
  DrawStatusLine();
}

void EditLoop() {
  quitRequested = 0;
  do {
    OpenHandedFiles();
    ClampViewport();
    DrawStatusLine();
    SetCursorPos(static_cast<uint8_t>(editor.cursorCol), static_cast<uint8_t>(editor.cursorRow));
    // A file handed over (dropped on the window) opens between keys.
    while (!KeyAvailable()) OpenHandedFiles();
    editor.lastKey = ReadKeyCode();
    ClearStatusReport();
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
  EditorBeforeExit(0);
  return 0;
}
