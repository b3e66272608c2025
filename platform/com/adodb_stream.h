// The class "Adodb.Stream": an in-memory byte stream that reads its bytes back as text
// in a named charset. The HTTP code uses it to decode a page body in the charset the page
// declares: Type = 1, Mode = 3, Open, Write(bytes), Position = 0, Type = 2,
// Charset = name, ReadText, Close.
//
// Members (names without regard to letter case):
//   Type      1 binary, 2 text (at first 2). Changes only while Position is 0 (or the
//             stream is closed), as ADO requires; other values fail.
//   Mode      any integer, kept and read back (at first 0); nothing checks it, since the
//             stream lives in memory and is always readable and writable.
//   Charset   the charset name last accepted (at first "gbk"; see below).
//   Position  byte position; needs an open stream; can be set from 0 to Size.
//   Size      byte count, read only; needs an open stream.
//   State     0 closed, 1 open.
//   Open()    opens an empty stream; fails on an open stream. Only the in-memory form:
//             any argument that is given (a URL, a mode) makes it fail.
//   Close()   closes and drops the bytes; fails on a closed stream.
//   Write(bytes)      open and binary only; anything but a byte array fails. Writes at
//                     Position over what is there, extending the stream as needed, and
//                     moves Position past the bytes (at the end that is an append).
//   ReadText([count]) open and text only; count -1 or omitted reads from Position to the
//                     end and leaves Position at the end; a positive count reads at most
//                     that many UTF-16 units (a character of two units whole even for a
//                     count of 1) and leaves Position after the bytes they came from; an
//                     empty text means the end. A read that goes on where the last one stopped decodes as one
//                     read would. A line (-2) or another count fails.
//
// Charsets:
// - The first charset is the system's ANSI code page, 936 (GBK), not ADO's "Unicode",
//   so a body whose page declares a charset nobody knows reads as the GBK text it
//   already is.
// - Setting a name that iconv does not know, or that charsetToUtf16 refuses (anything but
//   a plain charset name), fails and keeps the current charset.
// - Names the system reads as one of its own code pages are read as that code page,
//   since iconv's meaning is narrower: gb2312 and gbk as 936 (pages labelled gb2312
//   routinely use GBK characters), big5 as 950, shift_jis as 932 ("\" stays a backslash),
//   euc-kr as 949. Every other name goes to iconv as it is, "Unicode" and "utf-16"
//   included (a leading FF FE or FE FF picks the byte order, little-endian without one).
// - A byte that is not valid in the charset, or a sequence cut off at the end, becomes
//   one U+FFFD per byte, the rule charsetToUtf16 follows.
// - A byte-order mark at the start of the stream (EF BB BF in utf-8, for instance) is
//   not part of the text.
//
// Decoding is linear in the body size, invalid bytes included.
#pragma once

#include <memory>

#include "platform/com/com_object.h"

std::shared_ptr<ComObject> makeAdodbStreamObject();
