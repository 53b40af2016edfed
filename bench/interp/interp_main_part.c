/* The executable's own functions of the interpreter-shaped benchmark. */
#include "interp_functions.h"

#define INTERP_PREFIX interp_main_
INTERP_MODULE(, interp_main_part)
