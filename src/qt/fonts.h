#pragma once
// The window's face, Tahoma 8.25 points. A Tahoma shipped by the desktop's packages is loaded
// when fontconfig does not know it; without one Qt falls back to its nearest sans face.

#include <QFont>

namespace tarvel::qt {

void LoadTahoma();

[[nodiscard]] QFont FormFont(bool bold);

} // namespace tarvel::qt
