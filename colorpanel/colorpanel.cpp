// SCAFFOLD: the colour chooser is built in its own change.
#include "colorpanel/colorpanel.h"

void ChooseColor() {}
