// The search kernels with AVX2: 32 bytes a vector.

#include "kernels.h"
