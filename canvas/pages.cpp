// SCAFFOLD: the page store is built in its own change.
#include "canvas/canvas.h"

PageStore pageStore;

void AllocatePages() { pageStore.pageCount = 0; }
void InitPages() {}
void SwitchPage(int16_t) {}
void ReleasePages() {}
