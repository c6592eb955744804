// The "choose the file format" screen.
#pragma once

// Shows the list of formats on rows 2 to 10 and returns after one key.
void ShowFormatScreen();
