// Xlib through GDK's X11 backend. Xlib defines macros (Status among them) that collide with
// our own names, so every file reaches it through this header, which takes them back.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#undef Status
