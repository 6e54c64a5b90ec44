// Starts a program and prints the milliseconds until the first window it
// shows is mapped on the X display (DISPLAY):
//   startupprobe [--answered] PROGRAM [ARGUMENT...]
// With --answered a second figure follows: the milliseconds until that window
// has answered two pings (_NET_WM_PING), the second sent on the answer to the
// first. A program answers from its event loop: the first answer may come in
// the turn that is about to draw the window, the second comes once that turn,
// the first drawing and all else that held the loop are done. The program is
// then asked to end (SIGTERM). Exit status 1 when no window was shown, or it
// did not answer, within 30 seconds.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Asks the window to answer from its event loop, as a window manager asks.
void Ping(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t protocols, xcb_atom_t ping)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = window;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool answered = argc > 1 && std::strcmp(argv[1], "--answered") == 0;
    char **command = argv + (answered ? 2 : 1);
    if (*command == nullptr)
        return 2;
    // A display that has just been started may take a moment to accept clients.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    for (int attempt = 0; attempt < 50 && xcb_connection_has_error(connection); ++attempt) {
        xcb_disconnect(connection);
        usleep(100 * 1000);
        connection = xcb_connect(nullptr, nullptr);
    }
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "startupprobe: no X display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS"), ping = Atom(connection, "_NET_WM_PING");
    // Every window mapped on the screen is reported to us, and the answers to
    // pings, which go to the root window for its structure's listeners.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    std::chrono::steady_clock::duration mapped{}, answer{};
    xcb_window_t window = XCB_WINDOW_NONE;
    int answers = 0;
    bool done = false;
    pollfd events{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!done) {
        const Event event(xcb_poll_for_event(connection), &std::free);
        if (event) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && window == XCB_WINDOW_NONE) {
                mapped = std::chrono::steady_clock::now() - started;
                window = reinterpret_cast<const xcb_map_notify_event_t *>(event.get())->window;
                done = !answered;
                if (answered)
                    Ping(connection, window, protocols, ping);
            } else if (type == XCB_CLIENT_MESSAGE && window != XCB_WINDOW_NONE) {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event.get());
                if (message->type != protocols || message->data.data32[0] != ping || message->data.data32[2] != window)
                    continue;
                if (++answers == 1) {
                    Ping(connection, window, protocols, ping);
                } else {
                    answer = std::chrono::steady_clock::now() - started;
                    done = true;
                }
            }
            continue;
        }
        const auto waited = std::chrono::steady_clock::now() - started;
        if (waited > std::chrono::seconds(30) || xcb_connection_has_error(connection))
            break;
        poll(&events, 1, 100);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(connection);
    if (!done)
        return 1;
    const auto milliseconds = [](std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    if (answered)
        std::printf("%.1f %.1f\n", milliseconds(mapped), milliseconds(answer));
    else
        std::printf("%.1f\n", milliseconds(mapped));
    return 0;
}
