#pragma once

// Writes a daily user's history for the program of a private desktop: `count` records of about
// 450 bytes each, newest first, in $XDG_DATA_HOME. False when the file cannot be written.
bool seedHistory(int count);
