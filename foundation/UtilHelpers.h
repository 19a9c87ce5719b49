// Procedural helpers of the C-string modules and the program's own printf-style
// formatter.
#pragma once

#include "Types.h"

#include <cstdarg>

// The 32-bit value at p: big-endian (first byte most significant) with the
// flag, little-endian (host order) without.
U32 UTIL_LoadU32(const void *p, bool bigEndian);

// Copies min(strlen(source), size - 1) bytes and a terminating zero; nothing
// when either pointer is null or size is 0.
void UTIL_CopyString(char *destination, const char *source, U32 size);

// The number a text starts with: "0x"/"0X" and hexadecimal digits, or decimal
// digits (a leading 0 is not octal); 32-bit wrap-around; the rest ignored.
// 0 with *value set, -1 when the text starts with no number.
int UTIL_ParseNumber(const char *text, int *value);

// The formatter. Conversions: %d %i %u %x %X %c %s %p and %%; between "%" and
// the conversion an optional ".", a minimum digit count (zero padded: %08X, %8X
// and %.8X all mean 8 digits) and "l"s ("ll" or more: a 64-bit argument; one
// "l": a long, of which the low 32 bits count). Hexadecimal is upper case for
// x and X; %p is 8 digits of the pointer's low 32 bits; a null %s prints
// "(null)". Any other character after "%" is dropped with the "%". Writes at
// most size - 1 characters and always the terminating zero; returns a pointer
// to that zero, or null for a null buffer or size <= 0. Thread: any.
char *UTIL_vsnprintf(char *buffer, int size, const char *format, va_list args);

// UTIL_vsnprintf with variadic arguments; null for size 0 or a null buffer.
char *UTIL_snprintf(char *buffer, int size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Formats into a 4,096-byte buffer (at most 4,095 characters) and returns it.
// The buffer is thread-local: the text stays valid until the
// next UTIL_Format call of the same thread.
char *UTIL_Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
