// The controls section (built with the controls issue).
#include "launcher/ui/controls_section.h"

void draw_controls_section(UiState&, Frame&) {}
