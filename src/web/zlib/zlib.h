// The few calls of zlib the replay files use, for the browser build, whose emscripten has no
// zlib of its own: a packed file is read with the browser's own inflater, a new one is written
// in deflate's stored blocks (a valid zlib stream, unpacked), and crc32 is the usual one.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;
typedef unsigned long uLongf;

#define Z_OK 0
#define Z_DATA_ERROR (-3)
#define Z_BUF_ERROR (-5)

uLong compressBound(uLong sourceLen);
int compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level);
int uncompress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong* sourceLen);
uLong crc32(uLong crc, const Bytef* buf, uInt len);

#ifdef __cplusplus
}
#endif
