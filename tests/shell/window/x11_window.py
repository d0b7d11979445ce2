"""Closes a program's top-level windows the way a window manager does when the player presses a
window's close button: a WM_DELETE_WINDOW message to each window whose _NET_WM_PID names the
program. Talks to the X server through libX11 (ctypes), so it needs nothing beyond what GTK
itself needs."""

import ctypes
import ctypes.util

_X = ctypes.CDLL(ctypes.util.find_library("X11"))
_Display = ctypes.c_void_p
_Window = _Atom = ctypes.c_ulong
_X.XOpenDisplay.restype = _Display
_X.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X.XCloseDisplay.argtypes = [_Display]
_X.XDefaultRootWindow.restype = _Window
_X.XDefaultRootWindow.argtypes = [_Display]
_X.XInternAtom.restype = _Atom
_X.XInternAtom.argtypes = [_Display, ctypes.c_char_p, ctypes.c_int]
_X.XQueryTree.argtypes = [_Display, _Window, ctypes.POINTER(_Window), ctypes.POINTER(_Window),
                          ctypes.POINTER(ctypes.POINTER(_Window)), ctypes.POINTER(ctypes.c_uint)]
_X.XGetWindowProperty.argtypes = [_Display, _Window, _Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, _Atom,
                                  ctypes.POINTER(_Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                  ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_X.XFree.argtypes = [ctypes.c_void_p]
_X.XSendEvent.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_X.XFlush.argtypes = [_Display]

_CLIENT_MESSAGE = 33
_XA_CARDINAL = 6


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", _Display), ("window", _Window), ("message_type", _Atom), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _windows_of(display, pid):
    pid_atom = _X.XInternAtom(display, b"_NET_WM_PID", 0)
    root, parent = _Window(), _Window()
    children = ctypes.POINTER(_Window)()
    count = ctypes.c_uint()
    if not _X.XQueryTree(display, _X.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                         ctypes.byref(children), ctypes.byref(count)):
        return []
    found = []
    try:
        for i in range(count.value):
            kind, fmt, items, after = _Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
            data = ctypes.POINTER(ctypes.c_ubyte)()
            status = _X.XGetWindowProperty(display, children[i], pid_atom, 0, 1, 0, _XA_CARDINAL, ctypes.byref(kind),
                                           ctypes.byref(fmt), ctypes.byref(items), ctypes.byref(after),
                                           ctypes.byref(data))
            if status == 0 and items.value == 1 and ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] == pid:
                found.append(children[i])
            if data:
                _X.XFree(data)
    finally:
        if children:
            _X.XFree(children)
    return found


def press_close_button(pid):
    """Asks every top-level window of process `pid` to close. Returns how many were asked."""
    display = _X.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        protocols = _X.XInternAtom(display, b"WM_PROTOCOLS", 0)
        delete = _X.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        windows = _windows_of(display, pid)
        for window in windows:
            event = _Event()
            event.xclient.type = _CLIENT_MESSAGE
            event.xclient.window = window
            event.xclient.message_type = protocols
            event.xclient.format = 32
            event.xclient.l[0] = delete
            _X.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        _X.XFlush(display)
        return len(windows)
    finally:
        _X.XCloseDisplay(display)
