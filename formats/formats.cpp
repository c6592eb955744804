// SCAFFOLD: the format screen is built in its own change.
#include "formats/formats.h"

void ShowFormatScreen() {}
