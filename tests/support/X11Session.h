// The host tests' own connection to the X server: it prepares the server as a desktop
// session would and lets the editor tests look at the window tree. libX11 is loaded at run
// time, as JUCE itself does it, so the test program needs no X11 link.
#pragma once

#include <dlfcn.h>

#include <initializer_list>

namespace X11Session
{
    struct Functions
    {
        void* display = nullptr;
        int (*queryTree) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*) = nullptr;
        int (*getGeometry) (void*, unsigned long, unsigned long*, int*, int*, unsigned int*, unsigned int*,
                            unsigned int*, unsigned int*) = nullptr;
        int (*free) (void*) = nullptr;
    };

    // Opened once; the connection stays open until the process ends, because a server that
    // loses its last client resets and forgets its atoms.
    inline Functions& get()
    {
        static Functions functions = []
        {
            Functions f;
            auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

            if (x11 == nullptr)
                return f;

            using OpenDisplay = void* (*) (const char*);
            using InternAtom = unsigned long (*) (void*, const char*, int);

            auto* openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
            auto* internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
            f.queryTree = reinterpret_cast<decltype (f.queryTree)> (dlsym (x11, "XQueryTree"));
            f.getGeometry = reinterpret_cast<decltype (f.getGeometry)> (dlsym (x11, "XGetGeometry"));
            f.free = reinterpret_cast<decltype (f.free)> (dlsym (x11, "XFree"));

            if (openDisplay == nullptr || internAtom == nullptr || f.queryTree == nullptr
                || f.getGeometry == nullptr || f.free == nullptr)
                return f;

            f.display = openDisplay (nullptr);

            // JUCE looks these up without creating them, then uses them unchecked when a window
            // goes on the desktop: on a bare server such as Xvfb the first window would fail
            // with BadAtom. A desktop session's window manager makes them.
            if (f.display != nullptr)
                for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                          "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                          "_NET_WM_STATE_HIDDEN" })
                    internAtom (f.display, name, 0);

            return f;
        }();

        return functions;
    }

    // Call before JUCE opens its own connection.
    inline void prepareDisplay()
    {
        get();
    }

    // Counts the windows below a window (at any depth) that have the given size.
    inline int countDescendantsOfSize (unsigned long window, unsigned int width, unsigned int height)
    {
        auto& x = get();

        if (x.display == nullptr)
            return 0;

        unsigned long root = 0, parent = 0, * children = nullptr;
        unsigned int numChildren = 0;

        if (x.queryTree (x.display, window, &root, &parent, &children, &numChildren) == 0)
            return 0;

        auto count = 0;

        for (unsigned int i = 0; i < numChildren; ++i)
        {
            unsigned long geometryRoot = 0;
            int left = 0, top = 0;
            unsigned int w = 0, h = 0, border = 0, depth = 0;

            if (x.getGeometry (x.display, children[i], &geometryRoot, &left, &top, &w, &h, &border, &depth) != 0
                && w == width && h == height)
                ++count;

            count += countDescendantsOfSize (children[i], width, height);
        }

        if (children != nullptr)
            x.free (children);

        return count;
    }
}
