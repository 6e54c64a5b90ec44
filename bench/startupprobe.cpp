// Starts a program and prints the milliseconds until the first window it
// shows is mapped on the X display (DISPLAY): startupprobe PROGRAM [ARGUMENT...]
// The program is then asked to end (SIGTERM). Exit status 1 when no window
// was shown within 30 seconds.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2)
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
    // Every window mapped on the screen is reported to us.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    bool shown = false;
    pollfd events{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!shown) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(connection), &std::free);
        if (event) {
            shown = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            continue;
        }
        const auto waited = std::chrono::steady_clock::now() - started;
        if (waited > std::chrono::seconds(30) || xcb_connection_has_error(connection))
            break;
        poll(&events, 1, 100);
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(connection);
    if (!shown)
        return 1;
    std::printf("%.1f\n", std::chrono::duration<double, std::milli>(elapsed).count());
    return 0;
}
