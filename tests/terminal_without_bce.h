// libvterm erases in the pen's background (background colour erase, bce),
// as xterm does. A terminal without bce erases in its default colours: to
// be one, the bytes are fed with the background set to the default around
// every sequence that erases, opens or scrolls in cells, and the pen's own
// background put back after it.
#pragma once

#include <vterm.h>

#include <string>

inline bool ErasesCells(char final) {
  return final == 'L' || final == 'M' || final == '@' || final == 'P' || final == 'K' || final == 'J' ||
         final == 'X' || final == 'S' || final == 'T';
}

inline std::string BackgroundParameters(const VTermColor& color) {
  if (VTERM_COLOR_IS_DEFAULT_BG(&color)) return "49";
  if (VTERM_COLOR_IS_INDEXED(&color)) return "48;5;" + std::to_string(color.indexed.idx);
  return "48;2;" + std::to_string(color.rgb.red) + ";" + std::to_string(color.rgb.green) + ";" +
         std::to_string(color.rgb.blue);
}

inline void FeedWithoutBce(VTerm* vt, const std::string& bytes) {
  VTermState* state = vterm_obtain_state(vt);
  size_t done = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size()) continue;
    size_t end = 0;  // one past the sequence, when it erases
    if (bytes[i + 1] == 'D' || bytes[i + 1] == 'M') {
      end = i + 2;  // index and reverse index scroll a line in
    } else if (bytes[i + 1] == '[') {
      size_t j = i + 2;
      while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
      if (j < bytes.size() && ErasesCells(bytes[j])) end = j + 1;
    }
    if (end == 0) continue;
    vterm_input_write(vt, bytes.data() + done, i - done);
    VTermValue background;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
    std::string wrapped = "\x1b[49m" + bytes.substr(i, end - i) + "\x1b[" + BackgroundParameters(background.color) + "m";
    vterm_input_write(vt, wrapped.data(), wrapped.size());
    done = end;
    i = end - 1;
  }
  vterm_input_write(vt, bytes.data() + done, bytes.size() - done);
}
