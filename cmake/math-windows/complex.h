/* Stands in for musl's complex.h when its sources are compiled against MinGW's headers. musl's
   creal/cimag are macros that read the parts directly; MinGW has only functions, so musl's own
   definitions of creal and cimag (which call the macro) would call themselves for ever. */
#ifndef CORVANTA_MATH_COMPLEX_H
#define CORVANTA_MATH_COMPLEX_H

#include_next <complex.h>

#undef creal
#undef crealf
#undef creall
#undef cimag
#undef cimagf
#undef cimagl

#define __CIMAG(x, t) (+(union { _Complex t __z; t __xy[2]; }){(_Complex t)(x)}.__xy[1])
#define creal(x) ((double)(x))
#define crealf(x) ((float)(x))
#define creall(x) ((long double)(x))
#define cimag(x) __CIMAG(x, double)
#define cimagf(x) __CIMAG(x, float)
#define cimagl(x) __CIMAG(x, long double)

#endif
