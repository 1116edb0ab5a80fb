#pragma once
// The window's face, Tahoma 8.25 points, its bold captions in a true bold face where one is
// installed. A Tahoma shipped by the desktop's packages is loaded when fontconfig does not know
// it; without one Qt falls back to its nearest sans face.

#include <QFont>

namespace tarvel::qt {

void LoadTahoma();

[[nodiscard]] QFont FormFont(bool bold);

} // namespace tarvel::qt
