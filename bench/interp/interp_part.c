/* One shared library of the interpreter-shaped benchmark: built twice, as
   interp_a and interp_b (INTERP_PART_A or INTERP_PART_B). */
#include "interp_functions.h"

#if defined(INTERP_PART_A)
#  define INTERP_PREFIX interp_a_
INTERP_MODULE(INTERP_EXPORT, interp_part_a)
#else
#  define INTERP_PREFIX interp_b_
INTERP_MODULE(INTERP_EXPORT, interp_part_b)
#endif
