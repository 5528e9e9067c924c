// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C, a termination request and a hang-up while an operation works:
// the first asks it to stop cleanly, and the program then ends by the same
// signal.
#pragma once

namespace brimselcli {

// From here on the first interrupt asks the operation to stop at its next
// report (see interrupted); a second one, with the default action back in
// place, ends the program at once. A signal ignored on entry (the
// interrupts of a job in the background) stays ignored. The interrupts end
// a call that blocks (the open of a FIFO with no reader) instead of
// restarting it.
void stopOnInterrupts();

// Whether an interrupt came: the operation then drops what it wrote, and
// the output stays as it was.
bool interrupted();

// Keeps the interrupts from the calling thread, so that they reach the
// operation's thread, where they can end a blocking call.
void leaveInterruptsToOthers();

// Once the operation has cleaned up after an interrupt, ends the program by
// the same signal, so that the shell sees it (a loop of calls stops) and a
// parent's WIFSIGNALED holds.
[[noreturn]] void endByInterruption();

} // namespace brimselcli
