/* Windows on x86-64 is little-endian; musl's libm.h asks <endian.h>, which MinGW does not have. */
#ifndef CORVANTA_MATH_ENDIAN_H
#define CORVANTA_MATH_ENDIAN_H

#define __LITTLE_ENDIAN 1234
#define __BIG_ENDIAN 4321
#define __BYTE_ORDER __LITTLE_ENDIAN

#endif
