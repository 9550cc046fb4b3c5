#pragma once

#include "qc/audit_table.h"

#include <array>
#include <optional>
#include <string>

namespace gelmira {

// The column filters of the audit view: a column with a value shows only the
// rows holding exactly that text (letter case counts); all set filters must
// match.
struct AuditFilters {
    std::array<std::optional<std::string>, kAuditColumns> values;

    bool active() const {
        for (const auto& value : values)
            if (value)
                return true;
        return false;
    }
    bool matches(const QcRecord& record) const {
        for (size_t c = 0; c < kAuditColumns; ++c)
            if (values[c] && record.field(c) != *values[c])
                return false;
        return true;
    }
};

} // namespace gelmira
