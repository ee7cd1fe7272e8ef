/* Stands in for musl's internal features.h when its maths sources are compiled against MinGW's headers:
   Windows objects have no symbol visibility, and the aliases need not be weak, since nothing else in a
   program defines musl's internal names. */
#ifndef CORVANTA_MATH_FEATURES_H
#define CORVANTA_MATH_FEATURES_H

#define hidden
#define weak
#define weak_alias(old, new) extern __typeof (old) new __attribute__ ((__alias__ (#old)))

/* MinGW's math.h declares the Bessel functions only outside strict C99, and jn.c calls them. */
double j0 (double), j1 (double), y0 (double), y1 (double);
float j0f (float), j1f (float), y0f (float), y1f (float);

#endif
