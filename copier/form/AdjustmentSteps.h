#pragma once
// One press of an arrow button: the colour rows step within -99..99 and the
// zoom within 50..200. A value already outside its range comes back into it
// at the first step that way.
int ColorRowStepUp(int value);
int ColorRowStepDown(int value);
unsigned ZoomStepUp(unsigned zoom);
unsigned ZoomStepDown(unsigned zoom);
