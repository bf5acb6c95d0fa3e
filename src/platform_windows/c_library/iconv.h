// SPDX-License-Identifier: MIT
// The character-set conversions of the C library that Windows' C runtime
// lacks, made of Windows' own: code page 437, UTF-8 and ASCII, each way,
// with "//TRANSLIT" for a closest form where there is no exact one.
#pragma once

#include <cstddef>

struct corvale_conversion;
typedef corvale_conversion* iconv_t;

iconv_t iconv_open(const char* to, const char* from);
std::size_t iconv(iconv_t conversion, char** in, std::size_t* in_left, char** out, std::size_t* out_left);
int iconv_close(iconv_t conversion);
