// The main menu.
#include "shell/menu.h"

void MainMenu() {}
