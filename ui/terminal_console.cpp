#include "ui/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "base/code_page.h"
#include "base/failure.h"
#include "ui/key_decoder.h"

// Last: curses defines function-like macros (move, erase, timeout) that would
// clash with the standard headers, and the terminal database a macro for
// every capability name (lines, columns, bell), which no name here may be.
#include <curses.h>
#include <term.h>

namespace tarven::ui {

TerminalColor terminalColor(int pcColor, int terminalColors) {
  // Indexed by PC palette number: black, blue, green, cyan, red, magenta,
  // brown, white, each as the terminal numbers it.
  static constexpr int terminalOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int base = terminalOrder[pcColor & 7];
  if (pcColor < 8) return {base, false};
  if (terminalColors >= 16) return {base + 8, false};
  return {base, true};
}

namespace {

// ---- What the signal handlers need, kept where a handler may reach it. ----

// Signals that end the program; the terminal is restored before they do.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr std::size_t endingSignalCount = std::size(endingSignals);

volatile sig_atomic_t terminalTaken = 0;
struct termios shellModes;
// The terminal's own sequences that undo what the console set up (colours,
// hidden cursor, the alternate screen), found while it could still be looked
// up, since a signal handler may only write them.
char restoreBytes[256];
std::size_t restoreLength = 0;
struct sigaction previousActions[endingSignalCount];
struct sigaction previousResizeAction;
// A resize writes a byte to the pipe, which wakes a wait for a key, and
// sets the flag, which the cancel poll reads without a system call.
int resizePipe[2] = {-1, -1};
volatile sig_atomic_t resizePending = 0;

void restoreTerminal() {
  if (!terminalTaken) return;
  terminalTaken = 0;
  ssize_t ignored = write(STDOUT_FILENO, restoreBytes, restoreLength);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
}

void restoreThenRaise(int signalNumber) {
  const int savedErrno = errno;
  restoreTerminal();
  for (std::size_t i = 0; i < endingSignalCount; ++i) {
    if (endingSignals[i] == signalNumber) sigaction(signalNumber, &previousActions[i], nullptr);
  }
  // The signal is blocked while its handler runs, so it arrives again as
  // soon as the handler returns, now with its old disposition.
  raise(signalNumber);
  errno = savedErrno;
}

void noteResize(int) {
  const int savedErrno = errno;
  resizePending = 1;
  const char byte = 'r';
  ssize_t ignored = write(resizePipe[1], &byte, 1);
  (void)ignored;
  errno = savedErrno;
}

// Handlers go in before curses starts, so that curses keeps its own away
// from these signals: its handler for SIGINT and SIGTERM would end the
// process with a status instead of by the signal.
void installHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = restoreThenRaise;
  for (std::size_t i = 0; i < endingSignalCount; ++i) {
    sigaction(endingSignals[i], nullptr, &previousActions[i]);
    // A signal ignored by whoever started the program (nohup) stays ignored.
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(endingSignals[i], &action, nullptr);
  }
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = noteResize;
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &previousResizeAction);
}

void removeHandlers() {
  for (std::size_t i = 0; i < endingSignalCount; ++i) sigaction(endingSignals[i], &previousActions[i], nullptr);
  sigaction(SIGWINCH, &previousResizeAction, nullptr);
}

// Holds back the ending signals while curses writes, so that the restoring
// sequences never land in the middle of one of its own.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : endingSignals) sigaddset(&held, signalNumber);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

void appendCapability(const char* name) {
  const char* text = tigetstr(name);
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;
  const std::size_t length = std::strlen(text);
  if (restoreLength + length > sizeof restoreBytes) return;
  std::memcpy(restoreBytes + restoreLength, text, length);
  restoreLength += length;
}

void prepareRestoreBytes() {
  restoreLength = 0;
  appendCapability("op");     // original colours
  appendCapability("sgr0");   // no attributes
  appendCapability("cnorm");  // the normal cursor
  const char* leaveScreen = tigetstr("rmcup");
  if (leaveScreen != nullptr && leaveScreen != reinterpret_cast<const char*>(-1)) {
    appendCapability("rmcup");
  } else if (restoreLength + 2 <= sizeof restoreBytes) {
    // Without an alternate screen the shell goes on below the last line.
    std::memcpy(restoreBytes + restoreLength, "\r\n", 2);
    restoreLength += 2;
  }
}

// ---- Cells as the terminal shows them. ----

struct Glyph {
  wchar_t character;
  attr_t attributes;
};

// The shape of the line-drawing codes 179 to 218 for terminals without
// Unicode: v vertical, h horizontal, a to d the corners top-left, top-right,
// bottom-left, bottom-right, l r t u the tees opening right, left, down, up,
// p the cross.
constexpr char lineShapes[] = "vrrrbbrvbdddbcutlhpllcautlhpuuttccaappda";
constexpr int firstLineCode = 179;

chtype lineDrawing(char shape) {
  switch (shape) {
    case 'v': return ACS_VLINE;
    case 'h': return ACS_HLINE;
    case 'a': return ACS_ULCORNER;
    case 'b': return ACS_URCORNER;
    case 'c': return ACS_LLCORNER;
    case 'd': return ACS_LRCORNER;
    case 'l': return ACS_LTEE;
    case 'r': return ACS_RTEE;
    case 't': return ACS_TTEE;
    case 'u': return ACS_BTEE;
    default: return ACS_PLUS;
  }
}

bool showsAsOneCell(wchar_t character) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, character, &state) != static_cast<std::size_t>(-1) && wcwidth(character) == 1;
}

// Every code as the terminal can show it: its own character where the locale
// has it, the terminal's line drawing for the frames otherwise, else "?".
std::array<Glyph, 256> makeGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    const auto character = static_cast<wchar_t>(codePagePoint(static_cast<std::uint8_t>(code)));
    if (showsAsOneCell(character)) {
      glyphs[code] = {character, A_NORMAL};
    } else if (code >= firstLineCode && code < firstLineCode + static_cast<int>(sizeof lineShapes) - 1) {
      const chtype line = lineDrawing(lineShapes[code - firstLineCode]);
      glyphs[code] = {static_cast<wchar_t>(line & A_CHARTEXT), static_cast<attr_t>(line & A_ATTRIBUTES)};
    } else if (code == 255) {
      glyphs[code] = {L' ', A_NORMAL};
    } else {
      glyphs[code] = {L'?', A_NORMAL};
    }
  }
  return glyphs;
}

enum class Palette { None, Eight, Sixteen };

// A tty read gives what is there; this is plenty for any key or paste burst.
constexpr std::size_t readChunk = 256;
// How long the rest of an escape sequence may take to arrive. Terminals send
// a sequence in one write, so this only separates a lone Esc from one.
constexpr std::chrono::milliseconds escapeWait{100};

bool sameScreen(const ScreenModel& a, const ScreenModel& b) {
  return a.cells == b.cells && a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn &&
         a.cursorVisible == b.cursorVisible;
}

// Words of the text in lines of at most width characters.
std::vector<std::string> wrapped(const std::string& text, int width) {
  std::vector<std::string> wrappedLines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      wrappedLines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) wrappedLines.push_back(line);
  return wrappedLines;
}

// Watches standard input from a thread of its own, which sleeps in poll
// until input comes and then says so in a flag: the reports look for the
// cancel key after every item, and a poll of a terminal is a system call
// that costs more than printing the item. The thread only looks; the
// console reads the input, and then sets the watch looking again.
class InputWatch {
 public:
  InputWatch() {
    if (pipe2(wake_, O_CLOEXEC) != 0) raiseSystemFailure(errno, "preparing the terminal");
    // The thread takes no signal: the handlers restore the terminal from
    // the thread that draws it.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
      thread_ = std::thread([this] { watch(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      closeWake();
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~InputWatch() {
    say('s');
    thread_.join();
    closeWake();
  }
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

  // Whether input has come (or the terminal has gone) since the watch was
  // last set looking: a look at memory, no system call.
  bool inputCame() const { return came_.load(std::memory_order_acquire); }

  // Before the console reads: the watch looks again for what comes after.
  void lookAgain() {
    if (!came_.exchange(false, std::memory_order_acq_rel)) return;
    say('r');
  }

 private:
  void watch() {
    for (;;) {
      pollfd sources[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // Once input has come, only the wake-up is waited for: the input
      // stays readable until the console reads it.
      const bool looking = !came_.load(std::memory_order_acquire);
      if (poll(looking ? sources : sources + 1, looking ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (looking && (sources[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
        came_.store(true, std::memory_order_release);
      }
      if (sources[1].revents & POLLIN) {
        char word = 0;
        if (read(wake_[0], &word, 1) == 1 && word == 's') return;
      }
    }
  }

  void say(char word) const {
    ssize_t ignored = write(wake_[1], &word, 1);
    (void)ignored;
  }

  void closeWake() {
    close(wake_[0]);
    close(wake_[1]);
  }

  int wake_[2] = {-1, -1};
  std::atomic<bool> came_{false};
  std::thread thread_;
};

}  // namespace

struct TerminalConsole::Terminal {
  SCREEN* screen = nullptr;
  Palette palette = Palette::None;
  std::array<Glyph, 256> glyphs{};
  KeyDecoder decoder;
  std::optional<InputWatch> inputWatch;
  std::deque<Key> keys;
  std::chrono::steady_clock::time_point lastInput;
  bool inputClosed = false;

  enum class Shown { Nothing, Notice, Screen };
  Shown shown = Shown::Nothing;
  ScreenModel shownModel;
  // The console's count of changes when shownModel was shown.
  std::uint64_t shownChanges = 0;

  bool tooSmall() const { return LINES < screenRows || COLS < screenColumns; }
  short pairFor(int foreground, int background) const;
  attr_t attributesFor(int foreground, int background) const;
  void setUpColours();
  // Shows the model unless it is shown already: when changes is the count
  // it was shown at, nothing was drawn since, and the cells are not even
  // compared.
  void render(const ScreenModel& model, std::uint64_t changes);
  void leaveFinalScreen(const ScreenModel& model) const;
  void drawNotice();
  // Puts the model into curses' screen; onScreen, when given, is what that
  // screen holds already.
  void drawModel(const ScreenModel& model, const ScreenModel* onScreen);
  void followSize();
  // Waits up to timeout milliseconds (-1: for ever) for input or a resize;
  // takes what came. False when nothing came in time.
  bool takeInput(int timeout);
};

short TerminalConsole::Terminal::pairFor(int foreground, int background) const {
  switch (palette) {
    case Palette::Sixteen: return static_cast<short>(1 + foreground * 8 + background);
    // Pair 0 is white on black (see setUpColours), the rest follow it round.
    case Palette::Eight: return static_cast<short>(((foreground & 7) * 8 + background + 8) % 64);
    case Palette::None: break;
  }
  return 0;
}

attr_t TerminalConsole::Terminal::attributesFor(int foreground, int background) const {
  const bool bright = foreground >= 8;
  switch (palette) {
    case Palette::Sixteen: return A_NORMAL;
    case Palette::Eight: return bright ? A_BOLD : A_NORMAL;
    case Palette::None: break;
  }
  // Without colours, a light background still stands out as reverse video.
  return (bright ? A_BOLD : A_NORMAL) | (background != 0 ? A_REVERSE : A_NORMAL);
}

void TerminalConsole::Terminal::setUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) {
    palette = Palette::Sixteen;
    for (int foreground = 0; foreground < 16; ++foreground) {
      for (int background = 0; background < 8; ++background) {
        init_pair(pairFor(foreground, background), static_cast<short>(terminalColor(foreground, COLORS).color),
                  static_cast<short>(terminalColor(background, COLORS).color));
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // 64 pairs are one short of 8x8 once pair 0 is counted out; pair 0 is
    // made white on black, the program's normal text.
    palette = Palette::Eight;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int foreground = 0; foreground < 8; ++foreground) {
      for (int background = 0; background < 8; ++background) {
        const short pair = pairFor(foreground, background);
        if (pair != 0) init_pair(pair, static_cast<short>(terminalColor(foreground, 8).color),
                                 static_cast<short>(terminalColor(background, 8).color));
      }
    }
  }
}

void TerminalConsole::Terminal::render(const ScreenModel& model, std::uint64_t changes) {
  if (tooSmall()) {
    if (shown != Shown::Notice) drawNotice();
    return;
  }
  if (shown == Shown::Screen && changes == shownChanges) return;
  shownChanges = changes;
  if (shown == Shown::Screen && sameScreen(model, shownModel)) return;
  SignalsHeld held;
  if (shown != Shown::Screen) werase(stdscr);
  drawModel(model, shown == Shown::Screen ? &shownModel : nullptr);
  wrefresh(stdscr);
  shownModel = model;
  shown = Shown::Screen;
}

void TerminalConsole::Terminal::drawNotice() {
  SignalsHeld held;
  werase(stdscr);
  curs_set(0);
  const std::string text = "TARVEN needs a terminal of at least 80 columns and 25 rows; this one has " +
                           std::to_string(COLS) + " columns and " + std::to_string(LINES) +
                           " rows. Please make it larger. Keys are ignored until then.";
  int row = 0;
  for (const std::string& line : wrapped(text, std::max(COLS, 1))) {
    if (row >= LINES) break;
    mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
  }
  wrefresh(stdscr);
  shown = Shown::Notice;
}

void TerminalConsole::Terminal::drawModel(const ScreenModel& model, const ScreenModel* onScreen) {
  std::array<cchar_t, screenColumns + 1> line{};
  for (int row = 1; row <= screenRows; ++row) {
    // A row's cells lie side by side in the model.
    const Cell* cells = &model.at(row, 1);
    // A row as it is on the screen already stays as curses holds it, so that
    // curses has only the rows that changed to look through; a keystroke
    // in a field redraws one row.
    if (onScreen && std::equal(cells, cells + screenColumns, &onScreen->at(row, 1))) continue;
    for (int column = 1; column <= screenColumns; ++column) {
      const Cell& cell = cells[column - 1];
      // Runs of one cell, blanks above all, are made once.
      if (column > 1 && cell == cells[column - 2]) {
        line[column - 1] = line[column - 2];
        continue;
      }
      const Glyph& glyph = glyphs[cell.code];
      const wchar_t text[2] = {glyph.character, L'\0'};
      setcchar(&line[column - 1], text, glyph.attributes | attributesFor(cell.foreground, cell.background),
               pairFor(cell.foreground, cell.background), nullptr);
    }
    // Writing whole rows never moves the cursor, so the bottom-right cell
    // of an 80x25 terminal can be written without scrolling it.
    mvwadd_wchnstr(stdscr, row - 1, 0, line.data(), screenColumns);
  }
  curs_set(model.cursorVisible ? 1 : 0);
  wmove(stdscr, std::clamp(model.cursorRow, 1, screenRows) - 1, std::clamp(model.cursorColumn, 1, screenColumns) - 1);
}

// Once curses has given the terminal back, its own screen returns. The last
// screen of the program is written there as plain text, as a PC leaves its
// screen when a program ends: a cleared screen after the exit, and the
// message or report line of a failure still readable afterwards.
void TerminalConsole::Terminal::leaveFinalScreen(const ScreenModel& model) const {
  int lastRow = 0;
  for (int row = 1; row <= screenRows; ++row) {
    if (model.rowText(row).find_first_not_of(' ') != std::string::npos) lastRow = row;
  }
  if (clear_screen) putp(clear_screen);
  std::string text;
  for (int row = 1; row <= lastRow; ++row) {
    std::string line;
    for (int column = 1; column <= screenColumns; ++column) {
      const Glyph& glyph = glyphs[model.at(row, column).code];
      // Terminals without Unicode draw frames only in their line mode, which
      // is off again by now.
      const wchar_t character = (glyph.attributes & A_ALTCHARSET) ? L' ' : glyph.character;
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t length = std::wcrtomb(bytes, character, &state);
      line.append(length == static_cast<std::size_t>(-1) ? std::string_view("?") : std::string_view(bytes, length));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\r\n";
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void TerminalConsole::Terminal::followSize() {
  resizePending = 0;
  char drained[64];
  while (read(resizePipe[0], drained, sizeof drained) > 0) {
  }
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    SignalsHeld held;
    resize_term(size.ws_row, size.ws_col);
    // The terminal may have lost or moved what it showed: paint it all anew.
    clearok(curscr, TRUE);
  }
  shown = Shown::Nothing;
}

bool TerminalConsole::Terminal::takeInput(int timeout) {
  inputWatch->lookAgain();
  pollfd sources[2] = {{STDIN_FILENO, POLLIN, 0}, {resizePipe[0], POLLIN, 0}};
  const int ready = poll(sources, 2, timeout);
  if (ready < 0) {
    if (errno == EINTR) return true;
    raiseSystemFailure(errno, "waiting for a key");
  }
  if (ready == 0) return false;
  if (sources[1].revents & POLLIN) followSize();
  if (sources[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char bytes[readChunk];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count <= 0) {
      inputClosed = true;
      // Nobody is left to read a message or answer one: the program ends.
      throw ProgramExit{1, "the terminal has gone"};
    }
    lastInput = std::chrono::steady_clock::now();
    const std::vector<Key> decoded = decoder.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
    // Keys typed while the notice is up would act on a screen nobody sees.
    if (!tooSmall()) keys.insert(keys.end(), decoded.begin(), decoded.end());
  }
  return true;
}

namespace {

bool consoleExists = false;

// Asks the terminal database first: a failed newterm ends the program
// itself, or at best leaves its half-made screen behind. A terminal that
// cannot move its cursor to a cell, such as "dumb", would show the whole
// screen on one line: it is refused as an unknown one is.
void requireKnownTerminal() {
  int error = 0;
  const char* type = std::getenv("TERM");
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    throw TerminalUnavailable(type && *type ? std::string("unknown terminal type \"") + type + "\""
                                            : std::string("the terminal type is not set (TERM)"));
  }
  const char* cursorAddress = tigetstr("cup");
  const bool addressable = cursorAddress != nullptr && cursorAddress != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    throw TerminalUnavailable("the terminal type \"" + std::string(type ? type : "") +
                              "\" cannot move the cursor to a place on the screen");
  }
}

}  // namespace

TerminalConsole::TerminalConsole() : terminal_(std::make_unique<Terminal>()) {
  if (consoleExists) throw TerminalUnavailable("the terminal is already in use");
  // Only the character type follows the user's locale: numbers keep their
  // decimal point whatever the language.
  std::setlocale(LC_CTYPE, "");
  if (tcgetattr(STDIN_FILENO, &shellModes) != 0) throw TerminalUnavailable("standard input is not a terminal");
  requireKnownTerminal();
  terminal_->inputWatch.emplace();
  if (pipe2(resizePipe, O_NONBLOCK | O_CLOEXEC) != 0) raiseSystemFailure(errno, "preparing the terminal");
  installHandlers();

  terminal_->screen = newterm(nullptr, stdout, stdin);
  if (terminal_->screen == nullptr) {
    removeHandlers();
    close(resizePipe[0]);
    close(resizePipe[1]);
    throw TerminalUnavailable("the terminal cannot be set up");
  }
  consoleExists = true;
  {
    SignalsHeld held;
    cbreak();
    noecho();
    nonl();
    // Curses would otherwise put off drawing while keys wait; here the keys
    // are read past it, so it would never draw.
    typeahead(-1);
    // Ctrl+S and Ctrl+Q are plain keys here, not a stop to the output, and
    // Ctrl+C is a key too, which the editor ignores, not an interrupt that
    // would end the program and the user's typing with it. SIGINT sent from
    // outside still ends it.
    struct termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
      modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
      modes.c_cc[VINTR] = _POSIX_VDISABLE;
      tcsetattr(STDIN_FILENO, TCSANOW, &modes);
      def_prog_mode();
    }
    // Until curses has once given the terminal back and taken it again, it
    // counts its screen as not set up and writes out what it has after
    // every cursor move: a screen went out as a hundred small writes, each
    // of which a terminal takes and shows on its own. Given back and taken
    // again before anything is drawn (the terminal leaves its own screen and
    // comes back once, blank), it writes each refresh at once.
    endwin();
    doupdate();
    terminal_->setUpColours();
    terminal_->glyphs = makeGlyphs();
    prepareRestoreBytes();
    terminalTaken = 1;
  }
  // The size curses found may come from LINES and COLUMNS; the terminal's
  // own word counts.
  terminal_->followSize();
}

TerminalConsole::~TerminalConsole() {
  terminal_->render(model_, changes());
  {
    SignalsHeld held;
    endwin();
    terminalTaken = 0;
    if (!terminal_->tooSmall()) terminal_->leaveFinalScreen(model_);
    delscreen(terminal_->screen);
    removeHandlers();
  }
  terminal_->inputWatch.reset();
  close(resizePipe[0]);
  close(resizePipe[1]);
  resizePipe[0] = resizePipe[1] = -1;
  consoleExists = false;
}

std::optional<Key> TerminalConsole::readKey(bool wait) {
  Terminal& terminal = *terminal_;
  for (;;) {
    terminal.render(model_, changes());
    if (!terminal.keys.empty()) {
      const Key key = terminal.keys.front();
      terminal.keys.pop_front();
      return key;
    }
    if (terminal.inputClosed) throw ProgramExit{1, "the terminal has gone"};
    int timeout = wait ? -1 : 0;
    if (terminal.decoder.midSequence()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          escapeWait - (std::chrono::steady_clock::now() - terminal.lastInput));
      if (left.count() <= 0) {
        terminal.decoder.pause();
        continue;
      }
      if (wait) timeout = static_cast<int>(left.count());
    }
    if (!terminal.takeInput(timeout) && !wait) return std::nullopt;
  }
}

std::optional<Key> TerminalConsole::pollKey() { return readKey(false); }

// Keys already decoded wait in the queue, where the terminal no longer shows
// them; bytes not read yet may make another. A resize is followed at once,
// and the screen brought up to date, as a poll would. The reports ask this
// after every item, so when no key waits and nothing was drawn it makes no
// system call: the input watch and the resize flag are memory.
bool TerminalConsole::keyWaiting() {
  Terminal& terminal = *terminal_;
  if (resizePending) terminal.followSize();
  terminal.render(model_, changes());
  // A terminal that has gone counts as a key, so that the poll after this
  // ends the program as it would have.
  return !terminal.keys.empty() || terminal.inputClosed || terminal.inputWatch->inputCame();
}

Key TerminalConsole::waitKey() { return *readKey(true); }

void TerminalConsole::present() { terminal_->render(model_, changes()); }

void TerminalConsole::beep() {
  terminal_->render(model_, changes());
  SignalsHeld held;
  ::beep();
}

void TerminalConsole::playTone(int, int) { beep(); }

}  // namespace tarven::ui
