// Ctrl-C, and the one way the shell's main thread calls into the library.
#pragma once

namespace shell {

// Exit status of a script stopped by Ctrl-C (128 + SIGINT, as shells report
// a process ended by that signal).
constexpr int exit_interrupted = 130;

// The handler only records the signal; long loops ask between rows.
// `restart`: interrupted system calls go on (while a command runs); without
// it a blocking read returns (at the prompt).  The first call also starts
// the cancel thread.
void catch_interrupts(bool restart);
bool interrupt_requested();
void clear_interrupt();
// A descriptor that becomes readable at each Ctrl-C.
int interrupt_wakeup_fd();

// zoltsqlx for every command of the main thread: while it runs, a Ctrl-C
// cancels the statement it executes (zoltsqli, from the cancel thread) and
// says "Cancel request sent"; the third Ctrl-C of one call ends the shell
// with exit_interrupted.
int call_zoltsqlx(unsigned char* command, unsigned char** inputs, unsigned char** outputs);
// zoltsqlc, under the same Ctrl-C rules (a disconnect can wait on the data
// source too).
void call_zoltsqlc();

}  // namespace shell
