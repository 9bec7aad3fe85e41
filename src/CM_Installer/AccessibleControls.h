#pragma once

// Makes the window's clickable panels and labels buttons to a screen reader:
// role Button and a press action that clicks them as the mouse does. Once
// per process, before the window is shown.
void InstallAccessibleControls();
