// The console key read without echo: one key from the controlling terminal, apart from standard input.
#ifndef TALVANE_TERMINAL_KEY_H
#define TALVANE_TERMINAL_KEY_H

namespace talvane {

// Whether the process has a controlling terminal to read keys from.
bool terminal_present();
// Waits for one key on the controlling terminal and returns its first byte; a function or cursor
// key is read whole and counts as one key. Keys typed ahead count. Returns -1 at once when the
// process has no controlling terminal. The terminal's mode is restored exactly as it was.
int getch();

}  // namespace talvane

#endif
