// SPDX-License-Identifier: MIT
// The binary search over records numbered from 1 that the board's sorted
// files and tables share.
#pragma once

namespace corvale {

struct RecordSearchEnd {
    int found = -1;     // the record whose key is the one looked for, if any
    int last_read = 0;  // the last record whose key was read
};

// Looks for target among records 1 to count, whose keys key_of(n) ascend.
// The bounds are kept in int so that they cannot wrap past a 16-bit count.
template <typename Key, typename KeyOf>
RecordSearchEnd search_records(int count, Key target, KeyOf key_of) {
    RecordSearchEnd end;
    int low = 1;
    int high = count;
    while (high >= low) {
        const int mid = (low + high) / 2;
        const Key key = key_of(mid);
        end.last_read = mid;
        if (target == key) {
            end.found = mid;
            return end;
        }
        if (target > key)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return end;
}

}  // namespace corvale
