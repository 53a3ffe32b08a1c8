#pragma once

// What an embedded editor tells the X11 host window around it.
//
// An LV2 host on X11 (suil's GTK wrappers, used by jalv and Ardour) reads the
// size limits of the plug-in's window from its WM_NORMAL_HINTS. The
// framework writes only a position and a size there on every resize, and
// with no minimum the host takes the last size the editor asked for as the
// smallest the window may become: the window could only grow. A resizable
// host window also keeps its size when the editor asks for a smaller one,
// and the host then stretches the editor back to the window.
//
// These calls talk to the X server over their own connection (libX11 is
// loaded at run time, as the framework does); every call is a no-op when
// there is no display or no window.

namespace hostwindow
{

/** Writes the smallest size the host may give the plug-in's window
    (an X window id, the editor's native window). */
void setMinimumSize (unsigned long window, int minWidth, int minHeight);

/** Resizes the host's top-level window around the plug-in's window by as
    much as the editor's own size changes, so that the area the host gives
    the editor becomes newWidth x newHeight. Used when the editor changes
    its own size (scale button, corner), never for a resize by the host. */
void fitHostTo (unsigned long window, int newWidth, int newHeight);

} // namespace hostwindow
