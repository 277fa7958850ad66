// MSSprintf: the caller-facing vsprintf form.
#include "qmstring.h"

#include <stdarg.h>
#include <stdio.h>

MLong MSSprintf(MChar *buffer, const MChar *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsprintf(buffer, format, args);
  va_end(args);
  return n;
}
