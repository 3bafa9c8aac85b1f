// Drops a text/uri-list on window ID at its point X Y, as a file manager does over the
// XDND protocol: enter, position, drop, then the list handed over as the selection when
// asked for, until the target says it has finished. Exits 0 when the drop was taken, 1
// when the display cannot be opened, 3 when the target refused or said nothing within
// ten seconds. Used by the end-to-end script, which has no file manager.
//
// Usage: xdnd_drop ID X Y TEXT
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// atomsOf fills this by position, so a change in the order here needs the same change there.
struct Atoms {
    Atom aware, selection, enter, position, status, drop, finished, leave, copy, uriList, plain, utf8, targets;
};

Atoms atomsOf(Display* display) {
    // False creates a name the server does not know yet, so an atom is returned even if no other
    // program has used it.
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    return {atom("XdndAware"), atom("XdndSelection"), atom("XdndEnter"), atom("XdndPosition"), atom("XdndStatus"),
            atom("XdndDrop"), atom("XdndFinished"), atom("XdndLeave"), atom("XdndActionCopy"), atom("text/uri-list"),
            atom("text/plain"), atom("UTF8_STRING"), atom("TARGETS")};
}

// Sends one XDND message: a 32-bit client message with five values. With an empty event mask the
// server delivers it to the client that created the target window. The flush matters for the leave
// message, after which main returns without closing the display.
void send(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    long* l = event.xclient.data.l;
    l[0] = l0, l[1] = l1, l[2] = l2, l[3] = l3, l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// The next event within the deadline; false when none came.
bool nextEvent(Display* display, XEvent& event, std::chrono::steady_clock::time_point deadline) {
    // XPending also flushes pending requests. An event already queued is returned without a look
    // at the deadline.
    while (!XPending(display)) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const int fd = ConnectionNumber(display);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        // Both the set and the timeout are rebuilt on each pass, since select may change them.
        // Waiting 20 ms at a time keeps the overrun of the deadline small.
        timeval wait{0, 20000};
        select(fd + 1, &set, nullptr, nullptr, &wait);
    }
    XNextEvent(display, &event);
    return true;
}

// Serves one request for the selection: the data goes into a property on the requestor's window
// first, and only then does SelectionNotify tell it to read. In the other order it could look
// before the data is there.
void answer(Display* display, const XSelectionRequestEvent& request, const Atoms& atoms, const std::string& text) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Old clients may name no property; by convention the target's atom then serves as its name.
    reply.xselection.property = request.property != None ? request.property : request.target;
    if (request.target == atoms.targets) {
        // Xlib takes 32-bit property data as an array of longs, which Atom matches; the count
        // passed below must equal the entries here.
        const Atom offered[] = {atoms.uriList, atoms.plain, atoms.utf8};
        XChangeProperty(display, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
    } else {
        // Any other target gets the same bytes, labelled with the type it asked for.
        XChangeProperty(display, request.requestor, reply.xselection.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW-ID X Y TEXT\n");
        // Wrong usage has a code of its own, apart from 1 and 3.
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Atoms atoms = atomsOf(display);
    // Base 0 accepts the ID in decimal or as 0x hexadecimal.
    const auto target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    const std::string text = argv[4];
    Window child = 0;
    int rootX = 0, rootY = 0;
    // X and Y are relative to the target, but the position message carries root coordinates.
    XTranslateCoordinates(display, target, DefaultRootWindow(display), std::atoi(argv[2]), std::atoi(argv[3]), &rootX,
                          &rootY, &child);
    // Never mapped: it exists to own the selection and to be the source ID to which the target
    // sends its replies.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // Owned before the first message, because the target may ask for the data as soon as it hears
    // of the drag.
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);
    constexpr long Version = 5;
    // The version sits in the top byte, so 5 becomes 0x05000000. The lowest bit stays 0, which
    // means that the three types listed here are all there are.
    send(display, target, atoms.enter, static_cast<long>(source), Version << 24, static_cast<long>(atoms.uriList),
         static_cast<long>(atoms.plain), static_cast<long>(atoms.utf8));
    // Packs x into the upper 16 bits and y into the lower: 300, 200 gives 0x012C00C8.
    send(display, target, atoms.position, static_cast<long>(source), 0, (static_cast<long>(rootX) << 16) | rootY,
         CurrentTime, static_cast<long>(atoms.copy));
    // One deadline for the whole exchange; replies do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool dropped = false;
    XEvent event;
    while (nextEvent(display, event, deadline)) {
        if (event.type == SelectionRequest) {
            // Answered before or after the drop, since a target may read the data while the drag
            // is still over it.
            answer(display, event.xselectionrequest, atoms, text);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status && !dropped) {
            // Bit 0 of the second value says whether the target would accept a drop at this point.
            if (!(event.xclient.data.l[1] & 1)) {
                send(display, target, atoms.leave, static_cast<long>(source), 0, 0, 0, 0);
                std::fprintf(stderr, "xdnd_drop: the window does not take the drop\n");
                return 3;
            }
            send(display, target, atoms.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
            // A target may send more than one status; this keeps the drop from being sent twice.
            dropped = true;
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            XCloseDisplay(display);
            return 0;
        }
    }
    std::fprintf(stderr, "xdnd_drop: no answer from the window\n");
    return 3;
}
