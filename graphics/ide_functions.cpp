#include "ide_functions.h"

std::string SizeHandlerCode;
std::string TimerHandlerCode;

// The canvas, colour, drawing, event and dialog functions are defined here as they are
// built; none is registered before it works.
void RegisterIdeFunctions() {}
