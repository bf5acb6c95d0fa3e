// SPDX-License-Identifier: MIT
// Every text the posting run itself prints but its failures, in one place.
#pragma once

namespace corvale::messages {

// Start.
inline constexpr char banner[] = "\n\tCorvale 1.0               From Tessaline";
inline constexpr char reading_files[] = "\n\n\n\tReading files.....\n";
inline constexpr char usage[] =
    "\n Error opening Cfg file!"
    "\n Corvale must be used in the following mannor"
    "\n\n KESTR KESTR.CFG"
    "\n\n All files must be in your main TriBBS directory";

// The job, and one copy. The failures' texts are formatted from the failure
// itself (bbsdata/failure.cpp).
inline constexpr char job_summary[] = "\n Message: %s\n List of Names: %s\n Conference number: %d\n Subject: %s\n";
inline constexpr char message_sent[] = "\nMessage Send to %s\n";

// Standard error, through the reporter, which puts "kestr: " before them.
inline constexpr char no_region_locks[] =
    "the file system of %s takes no byte-range locks: posting goes on unlocked, as under DOS "
    "without SHARE, and no other node may post or change the board meanwhile";
inline constexpr char network_caches_safe[] = "%s is on %s, whose client caches are set safe for several machines";
inline constexpr char network_caches_unknown[] =
    "%s is on %s; whether its client caches are safe for several machines cannot be told: see the README's "
    "section on network shares";

}  // namespace corvale::messages
