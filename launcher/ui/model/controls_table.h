// The controls table's columns: how wide the two binding columns are, so that the action column beside
// them has the room to read whole in a small window.
#pragma once

// The binding columns' width at scale 1 while the table has room for it.
inline constexpr float kBindingColumnWidth = 200.0f;

// The width of each of the two binding columns (keyboard, pad) of a table `table_width` wide whose
// other fixed widths (the PS1 column, every cell's padding) add up to `fixed`: kBindingColumnWidth·ui
// while the action column keeps `action_need` (its widest text) beside them; else narrower, giving the
// action column that room, but not below `binding_need` (their widest button) nor above the full width.
float binding_column_width(float table_width, float fixed, float action_need, float binding_need, float ui);
