// SPDX-License-Identifier: MIT
// The locale's character set, as the C library names it: "UTF-8" where the
// environment's locale (LC_ALL, LC_CTYPE or LANG, as Wine and MSYS pass it)
// says so, else "ANSI_X3.4-1968" as for the C locale.
#pragma once

#include <locale.h>

struct corvale_locale;
typedef corvale_locale* locale_t;

#define CODESET 14
#define LC_CTYPE_MASK 1

locale_t newlocale(int categories, const char* name, locale_t base);
void freelocale(locale_t locale);
const char* nl_langinfo_l(int item, locale_t locale);
const char* nl_langinfo(int item);
