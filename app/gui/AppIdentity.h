#pragma once
// The program's name and look as the application object carries them.

// Names the application "Tarnell Flash Device Upload" without a display
// name: Qt adds a display name to every window title, and the window and
// the file dialog show their own captions only.
void setApplicationIdentity();
