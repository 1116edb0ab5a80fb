#pragma once
// A desktop for the fuzz targets: nobody is there, nothing is shown, and the user never asks to
// quit, so every run goes to its end.

#include "platform/unattended_desktop.h"

namespace tarvel::fuzz {

using NullDesktop = platform::UnattendedDesktop;

} // namespace tarvel::fuzz
