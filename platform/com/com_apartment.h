// Per-thread COM initialisation, as a count.
//
// Each thread keeps its own count of CoInitialize calls not yet balanced by
// CoUninitialize. Creating an object (comCreate) and reaching its members need a count
// above 0 on the calling thread; pairs of different users nest freely.
#pragma once

// Adds one to the calling thread's count. A reserved pointer other than null is refused
// (false, nothing counted), as the system call refuses it.
bool CoInitialize(void* reserved = nullptr);

// Takes one from the calling thread's count; an unbalanced call (count already 0) does
// nothing, so a stray call cannot take away another user's initialisation.
void CoUninitialize();

// The calling thread's count.
int comInitCount();
