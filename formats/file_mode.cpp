// The file mode: the pages' names, opening the named files, and keeping
// the changed pages on the way out. The format screen's keys (formats.cpp)
// save through SavePageAs below.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "canvas/canvas.h"
#include "console/console.h"
#include "formats/art_files.h"
#include "formats/file_io.h"
#include "formats/file_mode.h"
#include "formats/formats.h"
#include "status/status.h"

namespace {

constexpr int kMostHandedFiles = 4;          // files dropped faster than the editor opens them
constexpr int kMostKeptCopies = 100;         // NAME.save, then NAME.save.1 to .99
constexpr auto kKeepingTime = std::chrono::seconds(5);  // the way out ends even on a stuck disk
static_assert(kArtPageBytes == kCanvasBytes, "a file's page is the canvas's drawing");

struct PageFile {
  std::string name;      // the page's own name; "" for a name made from the first
  uint64_t keptDrawing;  // the drawing's fingerprint as last opened or saved
};

// A file read before the console was touched, waiting for its page.
struct PreparedPage {
  bool exists;
  std::unique_ptr<LoadResult> load;
};

struct FileModeState {
  bool active;                          // a page has a name
  std::string firstName;                // the names made for the other pages come from it
  PageFile pages[kMaxPages];
  std::vector<FileIdentity> ownFiles;   // opened or saved by this run: replaced without asking
  std::vector<PreparedPage> prepared;   // page k's file at index k - 1, until OpenNamedPages
  std::string startReport;              // what the opened files' readers had to say
  std::vector<std::string> handed;      // files handed over by the backend, not opened yet
};

FileModeState fileMode;

bool IsOwnFile(const FileIdentity& identity) {
  if (identity == FileIdentity{}) return false;
  for (const FileIdentity& own : fileMode.ownFiles) {
    if (own == identity) return true;
  }
  return false;
}

void NoteOwnFile(const FileIdentity& identity) {
  if (identity != FileIdentity{} && !IsOwnFile(identity)) fileMode.ownFiles.push_back(identity);
}

// Reads and decodes one file; false with a reason when it cannot be used.
bool LoadNamedFile(const std::string& name, PreparedPage& page, std::string& reason) {
  FileRead read = ReadWholeFile(name, kMaxArtFileBytes);
  if (read.outcome == ReadOutcome::kRefused) {
    reason = read.reason;
    return false;
  }
  ArtFormat format;
  if (!FormatOfName(name, format)) {
    reason = "unknown format: name it .ans, .asc, .pcb, .bin, .chars.bin or .xb";
    return false;
  }
  if (read.outcome == ReadOutcome::kMissing) {
    page.exists = false;
    return FolderTakesNewFile(name, reason);
  }
  page.exists = true;
  page.load = std::make_unique<LoadResult>(ReadArtFile(read.bytes, format));
  if (!page.load->ok) {
    reason = page.load->error;
    return false;
  }
  NoteOwnFile(read.identity);
  return true;
}

void AddToStartReport(const std::string& name, const std::string& notes) {
  if (notes.empty()) return;
  if (!fileMode.startReport.empty()) fileMode.startReport += "; ";
  fileMode.startReport += ScreenNameOf(name) + ": " + notes;
}

void KeepCurrentDrawingOf(int page) {
  const uint8_t* drawing = PageDrawing(page);
  if (drawing != nullptr) fileMode.pages[page - 1].keptDrawing = FingerprintOfDrawing(drawing);
}

void StartFileMode(const std::string& firstName) {
  if (fileMode.active) return;
  fileMode.active = true;
  fileMode.firstName = firstName;
}

bool PageChanged(int page) {
  const uint8_t* drawing = PageDrawing(page);
  return drawing != nullptr && FingerprintOfDrawing(drawing) != fileMode.pages[page - 1].keptDrawing;
}

// NAME.save, or the first of NAME.save.1, .2 … that is free, written so that
// no file already there is ever replaced.
bool KeepPage(int page, std::string& kept, std::string& reason) {
  std::string name = NameOfPage(page);
  ArtFormat format = ArtFormat::kBinary;
  FormatOfName(name, format);
  ArtFileBytes file = WriteArtFile(PageOf(page), format, CurrentSaveFacts(name));
  for (int copy = 0; copy < kMostKeptCopies; ++copy) {
    kept = name + ".save" + (copy == 0 ? std::string() : "." + std::to_string(copy));
    FileSaved saved = SaveFileSafely(kept, file.bytes, false);
    if (saved.ok) return true;
    if (saved.reason != std::strerror(EEXIST)) {
      reason = saved.reason;
      return false;
    }
  }
  reason = "NAME.save to NAME.save." + std::to_string(kMostKeptCopies - 1) + " all exist";
  return false;
}

}  // namespace

// ---- Names ----

std::string NameOfPage(int page) {
  const std::string& own = fileMode.pages[page - 1].name;
  if (!own.empty()) return own;
  std::string_view extension = KnownExtensionOf(fileMode.firstName);
  std::string stem = fileMode.firstName.substr(0, fileMode.firstName.size() - extension.size());
  return stem + "-" + std::to_string(page) + std::string(extension);
}

std::string_view KnownExtensionOf(std::string_view name) {
  ArtFormat format;
  if (!FormatOfName(name, format)) return {};
  size_t dot = name.rfind('.');
  // ".chars.bin" is one extension of two dots.
  if (format == ArtFormat::kBinaryChars) dot = name.rfind('.', dot - 1);
  return name.substr(dot);
}

// The extension is written in the case the page's own name has it in: DOS
// names (LOGO.ANS) stay upper case.
std::string NameWithExtension(const std::string& name, std::string_view newExtension) {
  std::string_view old = KnownExtensionOf(name);
  std::string extension(newExtension);
  bool upper = !old.empty();
  for (char c : old) {
    if (c >= 'a' && c <= 'z') upper = false;
  }
  if (upper) {
    for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return name.substr(0, name.size() - old.size()) + extension;
}

std::string NameWithFormat(const std::string& name, ArtFormat format) {
  return NameWithExtension(name, ExtensionOfFormat(format));
}

std::string NameWithProgramFormat(const std::string& name, ProgramFormat format) {
  return NameWithExtension(name, ExtensionOfProgramFormat(format));
}

// A file name as the status line can show it: UTF-8 turned into code page
// 437 where the code page has the glyph, '?' where it has not.
std::string ScreenNameOf(const std::string& name) {
  std::string shown;
  for (size_t i = 0; i < name.size();) {
    auto lead = static_cast<uint8_t>(name[i]);
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t glyph = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      if (i + k >= name.size() || (static_cast<uint8_t>(name[i + k]) & 0xC0) != 0x80) {
        length = k;
        glyph = 0xFFFD;
        break;
      }
      glyph = (glyph << 6) | (static_cast<uint8_t>(name[i + k]) & 0x3F);
    }
    int byte = glyph < 0x20 ? -1 : CodePageByteOfGlyph(glyph);
    shown.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += static_cast<size_t>(length);
  }
  return shown;
}

// A name as a line of text may hold it: a control byte in a file's name
// must not reach the terminal as one.
std::string PrintableName(const std::string& name) {
  std::string printable = name;
  for (char& c : printable) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return printable;
}

// ---- The pages as files ----

ArtPage& PageOf(int page) {
  static ArtPage copy;
  std::memcpy(copy.bytes, PageDrawing(page), kArtPageBytes);
  return copy;
}

SaveFacts CurrentSaveFacts(const std::string& name) {
  SaveFacts facts{};
  facts.screenRows = editor.screenRows;
  facts.topLine = editor.topLine;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (std::strftime(facts.date, sizeof facts.date, "%Y%m%d", &local) == 0) facts.date[0] = '\0';
  std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  facts.baseName = base.substr(0, base.size() - KnownExtensionOf(base).size());
  return facts;
}

bool IsOwnOrMissing(const std::string& path) {
  FileIdentity identity = IdentityOf(path);
  return identity == FileIdentity{} || IsOwnFile(identity);
}

namespace {

// The line a save leaves on the status line.
std::string SaveReport(const std::string& path, const ArtFileBytes& file, const FileSaved& saved) {
  if (!saved.ok) return "not saved: " + ScreenNameOf(path) + ": " + saved.reason;
  std::string text = "saved " + ScreenNameOf(path) + " (" + std::to_string(file.bytes.size()) + " bytes)";
  if (!file.notes.empty()) text += "; " + file.notes;
  return text;
}

FileSaved SaveForTheUser(const std::string& path, const ArtFileBytes& file) {
  FileSaved saved = SaveFileSafely(path, file.bytes, true);
  if (!saved.ok) return saved;
  NoteOwnFile(saved.identity);
  AnnounceSavedFile(path.c_str());
  return saved;
}

}  // namespace

std::string SavePageAs(int page, ArtFormat format, const std::string& path) {
  ArtFileBytes file = WriteArtFile(PageOf(page), format, CurrentSaveFacts(path));
  FileSaved saved = SaveForTheUser(path, file);
  // A format that drops the colours keeps the drawing only when it is the
  // page's own: after an ASCII copy the colours are still unsaved.
  ArtFormat own = ArtFormat::kBinary;
  FormatOfName(NameOfPage(page), own);
  bool keepsAll = format == ArtFormat::kAnsi || format == ArtFormat::kBinary || format == ArtFormat::kXBin ||
                  format == ArtFormat::kPcBoard;
  if (saved.ok && (keepsAll || format == own)) KeepCurrentDrawingOf(page);
  return SaveReport(path, file, saved);
}

std::string SavePageAsProgram(int page, ProgramFormat format, const std::string& path) {
  ArtFileBytes file = WriteProgramFile(PageOf(page), format, CurrentSaveFacts(path));
  return SaveReport(path, file, SaveForTheUser(path, file));
}

// ---- The door ----

bool PrepareNamedPages(const std::vector<std::string>& names, std::string& error) {
  ResetFileMode();
  if (names.empty()) return true;
  if (names.size() > static_cast<size_t>(kMaxNamedPages)) {
    error = "at most " + std::to_string(kMaxNamedPages) + " files, one a page";
    return false;
  }
  for (size_t k = 0; k < names.size(); ++k) {
    for (size_t j = 0; j < k; ++j) {
      bool same = names[j] == names[k] ||
                  (IdentityOf(names[j]) != FileIdentity{} && IdentityOf(names[j]) == IdentityOf(names[k]));
      if (same) {
        error = PrintableName(names[k]) + ": named for pages " + std::to_string(j + 1) + " and " + std::to_string(k + 1);
        return false;
      }
    }
    PreparedPage page{false, nullptr};
    std::string reason;
    if (!LoadNamedFile(names[k], page, reason)) {
      error = PrintableName(names[k] + ": " + reason);
      ResetFileMode();
      return false;
    }
    fileMode.pages[k].name = names[k];
    fileMode.prepared.push_back(std::move(page));
  }
  StartFileMode(names[0]);
  return true;
}

void OpenNamedPages() {
  for (size_t k = 0; k < fileMode.prepared.size(); ++k) {
    int page = static_cast<int>(k) + 1;
    uint8_t* drawing = PageDrawing(page);
    if (drawing == nullptr) {
      AddToStartReport(fileMode.pages[k].name, "no memory for page " + std::to_string(page));
      continue;
    }
    const PreparedPage& prepared = fileMode.prepared[k];
    if (prepared.load) {
      std::memcpy(drawing, prepared.load->page.bytes, kCanvasBytes);
      AddToStartReport(fileMode.pages[k].name, prepared.load->notes);
    } else {
      // A file to be: the page starts blank, the intro is not written over it.
      for (int i = 0; i < kCanvasBytes; i += 2) {
        drawing[i] = kBlankCell.character;
        drawing[i + 1] = kBlankCell.attribute;
      }
    }
  }
  fileMode.prepared.clear();
  for (int page = 1; page <= kMaxPages; ++page) KeepCurrentDrawingOf(page);
  if (!fileMode.startReport.empty()) ShowStatusReport(fileMode.startReport);
  fileMode.startReport.clear();
}

bool InFileMode() { return fileMode.active; }

bool OpenFileIntoCurrentPage(const std::string& path) {
  int page = editor.currentPage;
  if (PageChanged(page)) {
    ShowStatusReport("not opened: page " + std::to_string(page) + " holds changes; open it on an unchanged page");
    return false;
  }
  PreparedPage prepared{false, nullptr};
  std::string reason;
  if (!LoadNamedFile(path, prepared, reason) || !prepared.exists) {
    ShowStatusReport("not opened: " + ScreenNameOf(path) + ": " + (prepared.exists || !reason.empty() ? reason : "no such file"));
    return false;
  }
  std::memcpy(PageDrawing(page), prepared.load->page.bytes, kCanvasBytes);
  fileMode.pages[page - 1].name = path;
  StartFileMode(path);
  KeepCurrentDrawingOf(page);
  RenderViewport(editor.topLine);
  std::string text = "opened " + ScreenNameOf(path);
  if (!prepared.load->notes.empty()) text += "; " + prepared.load->notes;
  ShowStatusReport(text);
  return true;
}

bool NoteHandedFile(const std::string& path) {
  if (fileMode.handed.size() >= static_cast<size_t>(kMostHandedFiles)) return false;
  fileMode.handed.push_back(path);
  return true;
}

void OpenHandedFiles() {
  while (!fileMode.handed.empty()) {
    std::string path = fileMode.handed.front();
    fileMode.handed.erase(fileMode.handed.begin());
    OpenFileIntoCurrentPage(path);
  }
}

int CountUnsavedPages() {
  if (!fileMode.active) return 0;
  int count = 0;
  for (int page = 1; page <= kMaxPages; ++page) count += PageChanged(page) ? 1 : 0;
  return count;
}

// Every page is kept before a word is said: standard error may be a closed
// pipe or a terminal gone, and what is written matters more than the words.
void KeepUnsavedPages() {
  if (!fileMode.active) return;
  auto deadline = std::chrono::steady_clock::now() + kKeepingTime;
  std::vector<std::string> said;
  for (int page = 1; page <= kMaxPages; ++page) {
    if (!PageChanged(page)) continue;
    std::string number = std::to_string(page);
    if (std::chrono::steady_clock::now() > deadline) {
      said.push_back("page " + number + " was not saved and there was no time left to keep it");
      continue;
    }
    std::string kept;
    std::string reason;
    if (KeepPage(page, kept, reason)) {
      KeepCurrentDrawingOf(page);
      said.push_back("page " + number + " was not saved: kept in " + PrintableName(kept));
    } else {
      said.push_back("page " + number + " was not saved and could not be kept: " + PrintableName(reason));
    }
  }
  for (const std::string& line : said) std::fprintf(stderr, "vellumark: %s\n", line.c_str());
}

void ResetFileMode() {
  fileMode.active = false;
  fileMode.firstName.clear();
  for (PageFile& page : fileMode.pages) page = PageFile{};
  fileMode.ownFiles.clear();
  fileMode.prepared.clear();
  fileMode.startReport.clear();
  fileMode.handed.clear();
}
