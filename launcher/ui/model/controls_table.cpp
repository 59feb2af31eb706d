// The controls table's column widths.
#include "launcher/ui/model/controls_table.h"

#include <algorithm>

// Halves the width that `fixed` and `action_need` leave; capping binding_need at full keeps
// std::clamp's bounds in order.
float binding_column_width(float table_width, float fixed, float action_need, float binding_need, float ui) {
    const float full = kBindingColumnWidth * ui;
    const float shared = (table_width - fixed - action_need) / 2;
    return std::clamp(shared, std::min(binding_need, full), full);
}
