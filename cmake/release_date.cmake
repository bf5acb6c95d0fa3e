# SPDX-License-Identifier: MIT
# corvale_release_date(CHANGELOG VERSION)
# The date of VERSION's heading ("## [1.0.0] - 2026-12-24") in the project's
# changelog, set in the caller as CORVALE_RELEASE_DATE (2026-12-24),
# CORVALE_RELEASE_DATE_RFC2822 (Thu, 24 Dec 2026 00:00:00 +0000, as a Debian
# changelog dates an entry) and CORVALE_RELEASE_EPOCH (seconds since 1970, for
# SOURCE_DATE_EPOCH).
function(corvale_release_date changelog version)
  file(READ ${changelog} text)
  string(REPLACE "." "\\." version_pattern ${version})
  if(NOT text MATCHES "\n## \\[${version_pattern}\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])")
    message(FATAL_ERROR "${changelog} has no heading \"## [${version}] - YYYY-MM-DD\" for this version")
  endif()
  set(year_text ${CMAKE_MATCH_1})
  set(month_text ${CMAKE_MATCH_2})
  set(day_text ${CMAKE_MATCH_3})
  math(EXPR year "${year_text}")
  math(EXPR month "1${month_text} - 100")
  math(EXPR day "1${day_text} - 100")

  # Days since 1970-01-01 of a proleptic Gregorian date, counting years from
  # March so that a leap day ends its year.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
  else()
    math(EXPR shifted_month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")

  # 1970-01-01 was a Thursday.
  math(EXPR weekday "(${days} + 4) % 7")
  set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekday_names ${weekday} weekday_name)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month_index "${month} - 1")
  list(GET month_names ${month_index} month_name)
  set(CORVALE_RELEASE_DATE ${year_text}-${month_text}-${day_text} PARENT_SCOPE)
  set(CORVALE_RELEASE_DATE_RFC2822 "${weekday_name}, ${day_text} ${month_name} ${year_text} 00:00:00 +0000" PARENT_SCOPE)
  math(EXPR epoch "${days} * 86400")
  set(CORVALE_RELEASE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()
