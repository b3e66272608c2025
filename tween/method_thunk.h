// Method thunks: a plain code address (such as a timer procedure) bound to one object and
// one method of its operation table.
//
// makeMethodThunk builds a libffi closure. Calling its address as
//     Result thunk([MethodWord callerObject,] MethodWord w1, ..., MethodWord wn)
// calls entry (methodNumber - 1) of the table as
//     Result method(void* object, [MethodWord callerObject,] MethodWord w1, ..., MethodWord wn)
// where n is argumentCount (0 to 128). A table entry is a code address; the thunk calls
// it with the shape above, so only entries of that shape may be bound (with no words
// passed on, any entry whose only parameter is its object). The method's result comes
// back unchanged: on x86-64 both RAX and XMM0 (an integer, pointer or double result),
// on i386 EDX:EAX, elsewhere the integer result register.
//
// Floating point: the method runs in the default environment (rounding to nearest, all
// exceptions masked, x87 at its default 64-bit precision, no flags raised), so a
// division by zero inside gives an infinity even when the caller unmasked that trap.
// Afterwards the caller's whole environment is back: its rounding, masks, precision and
// its own exception flags (flags the method raised are dropped, so they cannot trap in
// the caller later).
//
// The options, as the processor has them:
// - handOnEcx: the thunk takes one more word in front of the passed-on words, the object
//   of a callback that holds it the thiscall way, and hands it to the method right after
//   the method's own object. On i386 that word is the caller's ECX (libffi's thiscall).
//   x86-64 has no ECX convention: a thiscall-style callback gets its object as the first
//   integer argument (RDI on System V), which is exactly that leading word.
// - callerRemovesArguments: on i386 true is cdecl (the caller removes the words) and
//   false stdcall (the thunk removes n x 4 bytes; with handOnEcx, thiscall). There is no
//   thiscall whose caller removes the words: that combination builds nothing (0).
//   On x86-64 the caller removes its arguments in every convention, so the option
//   changes nothing; callee-saved registers (RBX, RBP, R12 to R15) are kept by the ABI.
//
// Memory: the closures live in pages mapped twice from one memory file, once writable
// and once executable; no page is ever writable and executable at the same address.
// Thunks are never released: they live as long as the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/text/gbk_text.h"

// A plain code address; null when there is none.
using CodeAddress = void (*)();

// One entry of an object's operation table: slot 0 destroy, 1 copy, then the methods.
using Operation = void (*)();
using OperationTable = std::span<const Operation>;

// One passed-on argument word.
using MethodWord = std::uintptr_t;

inline constexpr std::int32_t maxThunkArgumentWords = 128;

// Binds entry (methodNumber - 1) of `table` to `object`; the entry is read now, not at
// each call. Null when the number lies outside the table, the entry is empty, the count
// lies outside 0 to 128, the options have no convention here, or no memory was had.
CodeAddress makeMethodThunk(void* object, OperationTable table, std::int32_t methodNumber,
                            std::optional<std::int32_t> argumentCount = {},
                            std::optional<bool> handOnEcx = {},
                            std::optional<bool> callerRemovesArguments = {});

// Detaches a thunk from its object when the object goes: later calls reach no method
// and give 0. Other addresses are ignored.
void unbindMethodThunk(CodeAddress thunk);

// Copies machine code into a new block that is made read-only and executable once the
// copy is in (never writable and executable at once). Null for empty code or when no
// memory was had. The block is never released.
CodeAddress makeExecutable(const ByteArray& code);
