// SPDX-License-Identifier: MIT
// The named part files to remove when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends
// the process, so that an interrupted run leaves nothing behind. A file is
// armed while it exists under its temporary name and disarmed once it has its
// final name or is gone. The handler only removes the armed names and
// re-raises the signal with its default action.
//
// The handler is installed when a file is armed, for each of those signals
// whose action is the default one then; a signal that the program ignores or
// handles itself is left alone.
#pragma once

// Arms removal of `name` in the folder open as `folder` (the descriptor must
// stay open until disarmed). Gives a ticket for disarmRemoval, or -1 when
// every slot is taken (the file is then left behind by a signal, as before).
int armRemovalOnSignal(int folder, const char *name);

// Disarms a ticket of armRemovalOnSignal; -1 is ignored.
void disarmRemovalOnSignal(int ticket);
