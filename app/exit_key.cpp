#include "app/exit_key.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace kolmaren {

namespace {

termios saved_settings;

// A signal that ends the program during the wait must not leave the
// terminal without echo: restore it, then die of the signal as usual.
extern "C" void restore_and_reraise(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Signals that end the program by default. With ISIG off the keyboard
// sends none of them, but another process still may (kill -INT).
constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr size_t FATAL_SIGNAL_COUNT = std::size(FATAL_SIGNALS);

// A key such as an arrow sends an escape sequence, ESC and a few bytes right
// behind it; a character beyond ASCII sends several bytes. Everything that
// arrives with the key belongs to it and is read here, so that nothing is
// left for the shell to take as a command. Bytes of one key come within
// milliseconds of each other, even over a slow remote line.
constexpr char ESCAPE = '\x1b';
constexpr int SEQUENCE_PAUSE_MS = 50;
constexpr int MAX_KEY_READS = 64;  // a key still held down ends the wait too

void read_rest_of_key(char first) {
  const int pause_ms = first == ESCAPE ? SEQUENCE_PAUSE_MS : 0;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (int reads = 0; reads < MAX_KEY_READS && poll(&input, 1, pause_ms) > 0; ++reads) {
    char rest[64];
    if (read(STDIN_FILENO, rest, sizeof rest) <= 0) return;
  }
}

void read_whole_key() {
  char key = 0;
  ssize_t got = 0;
  while ((got = read(STDIN_FILENO, &key, 1)) < 0 && errno == EINTR) {
  }
  if (got == 1) read_rest_of_key(key);
}

void wait_for_key_on_terminal() {
  if (!isatty(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
  termios raw = saved_settings;
  // Without ICANON one key is enough, without ECHO it is not shown, without
  // ISIG Ctrl-C is just the key that ends the wait.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  struct sigaction previous[FATAL_SIGNAL_COUNT];
  struct sigaction action {};
  action.sa_handler = restore_and_reraise;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < FATAL_SIGNAL_COUNT; ++i) {
    sigaction(FATAL_SIGNALS[i], nullptr, &previous[i]);
    // A signal the caller chose to ignore stays ignored.
    if (previous[i].sa_handler != SIG_IGN) sigaction(FATAL_SIGNALS[i], &action, nullptr);
  }

  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    read_whole_key();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  }
  for (size_t i = 0; i < FATAL_SIGNAL_COUNT; ++i)
    sigaction(FATAL_SIGNALS[i], &previous[i], nullptr);
}

}  // namespace

void end_line_on_terminal() {
  if (!isatty(STDOUT_FILENO)) return;
  while (write(STDOUT_FILENO, "\n", 1) < 0 && errno == EINTR) {
  }
}

void wait_for_exit_key() {
  wait_for_key_on_terminal();
  end_line_on_terminal();
}

}  // namespace kolmaren
