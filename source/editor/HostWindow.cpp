/*
 * On Linux and FreeBSD, adjusts the X11 windows around the editor: it sets a minimum-size hint on
 * the editor's window and resizes the host's top window so the editor's area reaches a requested
 * size. libX11 is loaded at run time and its functions are looked up once into a shared table; if
 * the library or any function is missing, both calls do nothing. Each call opens its own
 * Connection, which ignores X errors while it is open and restores the earlier handler when
 * closed. On other platforms both functions are empty.
 */
#include "HostWindow.h"

#if defined(__linux__) || defined(__FreeBSD__)

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <type_traits>

namespace
{

// The few libX11 calls used here, looked up once.
struct X11
{
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XAllocSizeHints) allocSizeHints = nullptr;
    decltype (&::XGetWMNormalHints) getNormalHints = nullptr;
    decltype (&::XSetWMNormalHints) setNormalHints = nullptr;
    decltype (&::XQueryTree) queryTree = nullptr;
    decltype (&::XGetWindowAttributes) getAttributes = nullptr;
    decltype (&::XResizeWindow) resizeWindow = nullptr;
    decltype (&::XGetClassHint) getClassHint = nullptr;
    decltype (&::XFree) free = nullptr;
    decltype (&::XSync) sync = nullptr;
    decltype (&::XSetErrorHandler) setErrorHandler = nullptr;
    bool ok = false;

    static const X11& get()
    {
        // Function-local static: the lookup runs once, on first use, and every caller shares the
        // result.
        static const X11 x;
        return x;
    }

private:
    X11()
    {
        // The versioned library name comes first, then the unversioned one.
        void* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (lib == nullptr)
            lib = dlopen ("libX11.so", RTLD_LAZY | RTLD_LOCAL);
        if (lib == nullptr)
            return;

        // Casts the looked-up address to the member's own pointer type and reports whether it was
        // found.
        auto bind = [lib] (auto& fn, const char* name)
        {
            fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (lib, name));
            return fn != nullptr;
        };
        // The && chain stops at the first missing name, leaving later members null and ok false.
        // Connection opens a display only when ok is true, so no call goes through a null member.
        ok = bind (openDisplay, "XOpenDisplay") && bind (closeDisplay, "XCloseDisplay")
          && bind (allocSizeHints, "XAllocSizeHints") && bind (getNormalHints, "XGetWMNormalHints")
          && bind (setNormalHints, "XSetWMNormalHints") && bind (queryTree, "XQueryTree")
          && bind (getAttributes, "XGetWindowAttributes") && bind (resizeWindow, "XResizeWindow")
          && bind (getClassHint, "XGetClassHint") && bind (free, "XFree") && bind (sync, "XSync")
          && bind (setErrorHandler, "XSetErrorHandler");
        // The library stays loaded for the life of the process.
    }
};

int ignoreErrors (Display*, XErrorEvent*) { return 0; }

// One short-lived connection per call: resizes are rare, and nothing stays
// open between them. X errors (a window that has just gone) are ignored.
struct Connection
{
    const X11& x = X11::get();
    Display* display = nullptr;
    XErrorHandler previous = nullptr;

    Connection()
    {
        // A null name makes Xlib use the DISPLAY environment variable.
        if (x.ok)
            display = x.openDisplay (nullptr);
        if (display != nullptr)
            previous = x.setErrorHandler (ignoreErrors);
    }

    ~Connection()
    {
        if (display == nullptr)
            return;
        // XSync waits for every request to be handled, so errors they cause arrive while
        // ignoreErrors is still installed, before the earlier handler comes back.
        x.sync (display, False);
        x.setErrorHandler (previous);
        x.closeDisplay (display);
    }

    Window parentOf (Window w) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        // A failed query reports 0, which callers treat as no parent.
        if (x.queryTree (display, w, &root, &parent, &children, &n) == 0)
            return 0;
        // Only the parent is needed; the child list Xlib allocated is freed.
        if (children != nullptr)
            x.free (children);
        // The root counts as no parent, so upward walks stop at the top-level window.
        return parent == root ? 0 : parent;
    }

    bool sizeOf (Window w, int& width, int& height) const
    {
        XWindowAttributes a {};
        if (x.getAttributes (display, w, &a) == 0)
            return false;
        width = a.width;
        height = a.height;
        return true;
    }

    // A window counts as naming an application when its WM_CLASS hint can be read; the two strings
    // are freed right away.
    bool hasClass (Window w) const
    {
        XClassHint hint { nullptr, nullptr };
        if (x.getClassHint (display, w, &hint) == 0)
            return false;
        if (hint.res_name != nullptr)
            x.free (hint.res_name);
        if (hint.res_class != nullptr)
            x.free (hint.res_class);
        return true;
    }
};

} // namespace

namespace hostwindow
{

void setMinimumSize (unsigned long window, int minWidth, int minHeight)
{
    if (window == 0)
        return;
    Connection c;
    if (c.display == nullptr)
        return;

    // The hints start zeroed; reading the current hints into them keeps whatever the host already
    // set, and failure leaves them zeroed.
    XSizeHints* hints = c.x.allocSizeHints();
    if (hints == nullptr)
        return;

    long supplied = 0;
    c.x.getNormalHints (c.display, (Window) window, hints, &supplied);
    // The minimum is added while any maximum and aspect ratio are removed, so the window can be
    // resized freely above the minimum.
    hints->flags |= PMinSize;
    hints->flags &= ~(long) (PMaxSize | PAspect);
    hints->min_width = minWidth;
    hints->min_height = minHeight;
    c.x.setNormalHints (c.display, (Window) window, hints);
    c.x.free (hints);
}

void fitHostTo (unsigned long window, int newWidth, int newHeight)
{
    if (window == 0)
        return;
    Connection c;
    if (c.display == nullptr)
        return;

    // The area the host gives the editor is the window the editor's window
    // sits in; the host's own window is the outermost ancestor that names an
    // application (under a window manager, the frame around it does not).
    const Window area = c.parentOf ((Window) window);
    if (area == 0)
        return;

    // The walk runs up to the top-level window and keeps the last, outermost window that has a
    // class hint.
    Window top = 0;
    for (Window w = area; w != 0; w = c.parentOf (w))
        if (c.hasClass (w))
            top = w;
    if (top == 0)
        return;

    int areaW = 0, areaH = 0, topW = 0, topH = 0;
    if (! c.sizeOf (area, areaW, areaH) || ! c.sizeOf (top, topW, topH))
        return;

    // The area's change is applied to the top window: area 800x600, requested 900x650 and top
    // 820x680 make the top 920x730.
    const int dw = newWidth - areaW, dh = newHeight - areaH;
    if (dw == 0 && dh == 0)
        return;
    // A result below 1 px in either direction cancels the resize.
    if (topW + dw < 1 || topH + dh < 1)
        return;

    // Only the top window is resized; the area is not sized directly.
    c.x.resizeWindow (c.display, top, (unsigned int) (topW + dw), (unsigned int) (topH + dh));
}

} // namespace hostwindow

#else

namespace hostwindow
{
// Empty on platforms without X11.
void setMinimumSize (unsigned long, int, int) {}
void fitHostTo (unsigned long, int, int) {}
}

#endif
