// Opening a file of a shared message base so that a base the user may read but
// not write still opens: read-write where the file allows it, else read-only,
// and a permission refusal is never retried behind the lock-retry prompt as if
// another program held the file.
#pragma once

#include <string_view>

#include "vmb3/vmoarea.h"

struct msgbase_base_open : msgbase_open_result {
    bool read_only = false;  // opened for reading only
};

// Opens `name` read-write (created when missing with `create`) with the
// configured share mode. A file without write permission, a read-only file
// system or a refused write open under deny-none is opened read-only instead.
// A share refusal runs the lock-retry prompt as msgbase_open_retry does.
msgbase_base_open msgbase_open_base(std::string_view name, bool create);
