"""Closes a program's top-level windows the way a window manager does when the player presses a
window's close button: a WM_DELETE_WINDOW message to each window whose _NET_WM_PID names the
program; and presses keys as a player's keyboard does, through the X server's XTEST extension, so
that the web view sees the key events GDK makes of a real key (Shift+Tab arrives as the keysym
ISO_Left_Tab). Talks to the X server through libX11 and libXtst (ctypes), so it needs nothing
beyond what GTK itself needs."""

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
_X.XFetchName.argtypes = [_Display, _Window, ctypes.POINTER(ctypes.c_char_p)]
_X.XSetInputFocus.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_ulong]
_X.XStringToKeysym.restype = ctypes.c_ulong
_X.XStringToKeysym.argtypes = [ctypes.c_char_p]
_X.XKeysymToKeycode.restype = ctypes.c_ubyte
_X.XKeysymToKeycode.argtypes = [_Display, ctypes.c_ulong]
_X.XSync.argtypes = [_Display, ctypes.c_int]
_XTST = ctypes.CDLL(ctypes.util.find_library("Xtst"))
_XTST.XTestFakeKeyEvent.argtypes = [_Display, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

_CLIENT_MESSAGE = 33
_XA_CARDINAL = 6
_REVERT_TO_PARENT = 2


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", _Window),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_X.XGetWindowAttributes.argtypes = [_Display, _Window, ctypes.POINTER(_WindowAttributes)]
_IS_VIEWABLE = 2


def _shown(display, window):
    attributes = _WindowAttributes()
    return bool(_X.XGetWindowAttributes(display, window, ctypes.byref(attributes))) and \
        attributes.map_state == _IS_VIEWABLE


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


def _title(display, window):
    name = ctypes.c_char_p()
    if not _X.XFetchName(display, window, ctypes.byref(name)) or not name.value:
        return None
    text = name.value.decode("latin-1")
    _X.XFree(name)
    return text


def _open_display():
    display = _X.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    return display


def window_titles(pid):
    """The titles of the top-level windows of process `pid`."""
    display = _open_display()
    try:
        return [_title(display, w) for w in _windows_of(display, pid)]
    finally:
        _X.XCloseDisplay(display)


def press_close_button(pid, title=None):
    """Asks every top-level window of process `pid` (only those titled `title`, when given) to
    close. Returns how many were asked."""
    display = _open_display()
    try:
        protocols = _X.XInternAtom(display, b"WM_PROTOCOLS", 0)
        delete = _X.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        windows = [w for w in _windows_of(display, pid) if title is None or _title(display, w) == title]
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


def press_keys(pid, title, keys):
    """Gives the keyboard focus to the shown window of process `pid` titled `title` and presses `keys`
    (X keysym names, e.g. ["Shift_L", "Tab"]) together as a player does: each down in order, then
    each up in reverse order."""
    display = _open_display()
    try:
        windows = [w for w in _windows_of(display, pid) if _title(display, w) == title and _shown(display, w)]
        if len(windows) != 1:
            raise AssertionError(f"expected one window titled {title!r}, found {len(windows)}")
        _X.XSetInputFocus(display, windows[0], _REVERT_TO_PARENT, 0)
        _X.XSync(display, 0)
        codes = []
        for key in keys:
            code = _X.XKeysymToKeycode(display, _X.XStringToKeysym(key.encode()))
            if not code:
                raise ValueError(f"no key for {key}")
            codes.append(code)
        for code in codes:
            _XTST.XTestFakeKeyEvent(display, code, 1, 0)
        for code in reversed(codes):
            _XTST.XTestFakeKeyEvent(display, code, 0, 0)
        _X.XSync(display, 0)
    finally:
        _X.XCloseDisplay(display)
