// Writes a grabbed frame as a PNG file, for the README's screenshot.

#ifndef MULTAB_TESTS_SUPPORT_PNG_H
#define MULTAB_TESTS_SUPPORT_PNG_H

#include <string>

#include "x11.h"

bool WritePng(const Frame& frame, const std::string& path);

#endif  // MULTAB_TESTS_SUPPORT_PNG_H
