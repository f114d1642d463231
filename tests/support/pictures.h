// Picture files made to break a reader.

#ifndef MULTAB_TESTS_SUPPORT_PICTURES_H
#define MULTAB_TESTS_SUPPORT_PICTURES_H

#include <string>

// A 35-byte GIF whose logical screen and one image claim 65535 x 65535
// pixels: more than an SDL 1.2 surface's 16-bit row length can describe.
inline const std::string kHugeGif(
    "GIF89a\xff\xff\xff\xff\x80\x00\x00"        // header, screen size, 2-colour table
    "\x00\x00\x00\xff\xff\xff"                  // the table: black, white
    "\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00"  // image at (0, 0), 65535 x 65535
    "\x02\x02\x4c\x01\x00\x3b",                 // LZW data, end of file
    35);

#endif  // MULTAB_TESTS_SUPPORT_PICTURES_H
