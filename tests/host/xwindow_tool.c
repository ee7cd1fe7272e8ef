/* Small X11 helper for the standalone smoke tests:
     xwindow_tool wait NAME SECONDS   waits until a mapped top-level window named NAME exists, prints its id */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Window findNamed (Display* d, Window w, const char* name, int depth)
{
    /* JUCE writes WM_NAME as UTF8_STRING, which XFetchName ignores; compare the raw bytes instead. */
    XTextProperty title;
    if (XGetWMName (d, w, &title) && title.value != NULL)
    {
        int match = title.format == 8 && strstr ((const char*) title.value, name) != NULL;
        XFree (title.value);
        if (match)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes (d, w, &a) && a.map_state == IsViewable)
                return w;
        }
    }

    if (depth > 4)
        return 0;

    Window root, parent, *children = NULL;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree (d, w, &root, &parent, &children, &n))
    {
        for (unsigned int i = 0; i < n && found == 0; ++i)
            found = findNamed (d, children[i], name, depth + 1);
        if (children != NULL)
            XFree (children);
    }
    return found;
}

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;

    Display* d = XOpenDisplay (NULL);
    if (d == NULL)
    {
        fprintf (stderr, "no display\n");
        return 2;
    }

    const char* name = argv[2];
    if (strcmp (argv[1], "wait") == 0)
    {
        int tenths = (argc > 3 ? atoi (argv[3]) : 30) * 10;
        for (int i = 0; i < tenths; ++i)
        {
            Window w = findNamed (d, DefaultRootWindow (d), name, 0);
            if (w != 0)
            {
                printf ("0x%lx\n", (unsigned long) w);
                return 0;
            }
            usleep (100000);
        }
        return 1;
    }

    return 2;
}
