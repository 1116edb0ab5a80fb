#pragma once
// The window's icon, drawn here in two sizes, 32 x 32 and 16 x 16, in a 16-colour palette: a
// page with a line break arrow.

#include <QIcon>

namespace tarvel::qt {

[[nodiscard]] QIcon WindowIcon();

} // namespace tarvel::qt
