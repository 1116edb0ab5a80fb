#pragma once
// <windows.h> for the front end. Its MessageBox macro would rename the desktop's MessageBox in
// the files that see it, and only there: it is taken away.

#include <windows.h>

#undef MessageBox
