#pragma once

namespace gelmira {

// Why the QC audit view is asked to open: the menu QC > Audit (polling stops
// while it is open), or a login or the red button's acknowledgement (polling
// goes on).
enum class AuditOpening { Menu, Login, QcError };

} // namespace gelmira
