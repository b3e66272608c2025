// The program's pictures, as the bytes of their PNG files.
#pragma once

#include "platform/text/gbk_text.h"

// 600 x 200, RGB: the header with the usage notes.
const ByteArray& headerPicture();
// 50 x 50, RGBA: a green disc with a white tick.
const ByteArray& successIcon();
// 50 x 50, RGBA: a red disc with a white cross.
const ByteArray& failureIcon();
