#pragma once

// The button mode of the main window.
enum class ScreenMode { Start = 0, Working = 1, Transferring = 2 };
