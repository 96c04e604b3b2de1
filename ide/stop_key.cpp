/*
 * Turns raw X input into calls of one stop callback, on a thread with its own server connection.
 * Start opens the connection and checks for XInput 2, Begin selects the events and reads the
 * starting keyboard and pointer state, and Watch then passes events to Handle, which consults
 * MoxStopKeyState for keys and MoxStopClickState for buttons. The widget side feeds in window ids
 * and the button's place, so those are shared under mutexes. A press taken as Stop is remembered
 * by its server time, so that TStopButtonLink can swallow the same press when Qt delivers it
 * later. Builds without XCB XInput get no watch.
 */
#include "stop_key.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#ifdef MOX_HAVE_XCB_XINPUT
#include <QtGui/qguiapplication_platform.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <thread>
#endif

namespace {

constexpr uint32_t kPause = 0xff13, kBreak = 0xff6b, kControlL = 0xffe3, kControlR = 0xffe4;
// Enough for a double click and then some; a press is looked for only once the script that
// kept it back has ended.
constexpr std::size_t kTakenKept = 16;

}  // namespace

// The mapping is a flat table with one row of perKeycode symbols for each key code. With
// perKeycode 4 and firstKeycode 8, row 2 is entries 8 to 11 and belongs to key code 10. A match in
// any column counts, so a Break that needs a modifier is found too.
MoxStopKeys MoxFindStopKeys(const uint32_t* keysyms, int perKeycode, uint8_t firstKeycode,
                            int keycodes) {
  MoxStopKeys keys;
  for (int code = 0; code < keycodes; ++code) {
    const uint32_t* symbols = keysyms + static_cast<std::ptrdiff_t>(code) * perKeycode;
    const auto keycode = static_cast<uint8_t>(firstKeycode + code);
    auto sends = [&](uint32_t a, uint32_t b) {
      return std::any_of(symbols, symbols + perKeycode,
                         [&](uint32_t symbol) { return symbol == a || symbol == b; });
    };
    if (sends(kPause, kBreak)) keys.stop.push_back(keycode);
    if (sends(kControlL, kControlR)) keys.control.push_back(keycode);
  }
  return keys;
}

bool MoxStopKeyState::Holds(const std::vector<uint8_t>& codes, uint8_t keycode) {
  return std::find(codes.begin(), codes.end(), keycode) != codes.end();
}

// Control keys are counted, not flagged: with both down the count is 2, and letting one go leaves
// 1, so a stop key still counts.
bool MoxStopKeyState::Press(uint8_t keycode) {
  if (Holds(keys_.control, keycode)) ++controlDown_;
  return controlDown_ > 0 && Holds(keys_.stop, keycode);
}

void MoxStopKeyState::Release(uint8_t keycode) {
  // The count must not fall below zero on a release whose press was not seen: from -1, the next
  // Control press would only reach 0 and the stop key would be missed.
  if (Holds(keys_.control, keycode) && controlDown_ > 0) --controlDown_;
}

void MoxStopClickState::SetButton(const MoxStopButton& button) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaced whole under the lock, so the watch's thread cannot pair a new place with an old armed
  // flag.
  button_ = button;
}

void MoxStopClickState::SetButtonMap(std::vector<uint8_t> map) {
  std::lock_guard<std::mutex> lock(mutex_);
  map_ = std::move(map);
}

// The caller must hold mutex_, which cannot be locked twice by one thread. With the map {3, 2, 1},
// raw button 3 becomes 1 and counts, while raw button 1 becomes 3 and does not. An empty map
// leaves each button as it is.
bool MoxStopClickState::WantsLocked(uint32_t rawButton) const {
  // Buttons beyond the mapping send themselves.
  const uint32_t button =
      rawButton >= 1 && rawButton <= map_.size() ? map_[rawButton - 1] : rawButton;
  return button == 1 && button_.armed && button_.window != 0;
}

// Hands out a copy of the window id, so the caller can query the server without holding the lock.
uint32_t MoxStopClickState::WindowToAsk(uint32_t rawButton) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return WantsLocked(rawButton) ? button_.window : 0;
}

bool MoxStopClickState::Press(uint32_t rawButton, uint32_t time, bool over, int x, int y) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked again although WindowToAsk already did: the button may have been disabled or moved
  // while the pointer was looked up.
  if (!over || !WantsLocked(rawButton)) return false;
  const MoxStopButton& b = button_;
  // The right and bottom edges are outside: left 10 with width 20 takes x from 10 to 29.
  if (x < b.left || y < b.top || x >= b.left + b.width || y >= b.top + b.height) return false;
  // Recorded before the caller hears of the stop, so the time is already here when the ended
  // script lets Qt deliver the press.
  taken_.push_back(time);
  if (taken_.size() > kTakenKept) taken_.pop_front();
  return true;
}

bool MoxStopClickState::Took(uint32_t time) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(taken_.begin(), taken_.end(), time) != taken_.end();
}

// Defined where TStopButtonLink is complete, as deleting it through the unique_ptr requires.
TStopKeyWatch::~TStopKeyWatch() = default;

void TStopKeyWatch::WatchButton(QWidget* button) {
  buttonLink_ = std::make_unique<TStopButtonLink>(this, button);
}

// The filters go on the parents the button has now, so it must already be in its place in the
// window.
TStopButtonLink::TStopButtonLink(TStopKeyWatch* watch, QWidget* button)
    : watch_(watch), button_(button) {
  // The button's place in its window changes when any of these moves or changes size.
  for (QWidget* widget = button; widget; widget = widget->parentWidget())
    widget->installEventFilter(this);
  // Without this first call the watch would hold an unarmed button until some event came.
  Hand();
}

bool TStopButtonLink::eventFilter(QObject* object, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click, which a button treats as a press
    // as well.
    case QEvent::MouseButtonDblClick:
      // The window system's time of the press is the raw event's, which the watch kept.
      return object == button_ &&
             watch_->TookPress(static_cast<const QMouseEvent*>(event)->timestamp());
    case QEvent::EnabledChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WinIdChange:
      Hand();
      break;
    default:
      break;
  }
  return false;
}

// X gives the pointer in device pixels, so the rectangle is scaled and rounded outwards. At ratio
// 1.5, a button at (10, 4) of 25 x 21 becomes (15, 6) of 38 x 32.
void TStopButtonLink::Hand() {
  const QWidget* window = button_->window();
  MoxStopButton stop;
  // Not asked of a window that does not exist yet: asking would make it.
  stop.window = static_cast<uint32_t>(window->internalWinId());
  stop.armed = button_->isEnabled() && button_->isVisible();
  const qreal ratio = window->devicePixelRatio();
  const QRect pixels =
      QRectF(QPointF(button_->mapTo(window, QPoint(0, 0))) * ratio, QSizeF(button_->size()) * ratio)
          .toAlignedRect();
  stop.left = pixels.left();
  stop.top = pixels.top();
  stop.width = pixels.width();
  stop.height = pixels.height();
  watch_->SetStopButton(stop);
}

#ifdef MOX_HAVE_XCB_XINPUT

void MoxShowNow(QWidget* widget) {
  widget->repaint();
  // The picture is in Qt's connection to the server, which sends it when the loop next
  // waits: now, instead. (Platforms other than xcb may answer as X11 without a connection.)
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) xcb_flush(connection);
}

namespace {

// A reply of the server, freed as the C library allocated it.
struct FreeReply {
  void operator()(void* reply) const { free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Deeper than any stack of windows from the root down to a button's window.
constexpr int kDeepestWindow = 32;

// Owns the connection from construction on, even when Begin fails. state_ has no lock: Begin fills
// it before the thread starts, and afterwards that thread alone uses it.
class XcbStopKeyWatch final : public TStopKeyWatch {
 public:
  XcbStopKeyWatch(xcb_connection_t* connection, uint8_t xinput, void (*onStop)())
      : connection_(connection), xinput_(xinput), onStop_(onStop), state_({}) {}

  ~XcbStopKeyWatch() override {
    // The byte wakes the thread from poll. The join must come before the pipe and the connection
    // are closed, since the thread uses both until it ends.
    if (thread_.joinable()) {
      const char stop = 0;
      (void)!write(wake_[1], &stop, 1);
      thread_.join();
    }
    for (int fd : wake_)
      if (fd >= 0) close(fd);
    xcb_disconnect(connection_);
  }

  bool Begin() {
    if (pipe(wake_) != 0) return false;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    root_ = root;
    // The request expects the mask words directly after the head, hence one struct; mask_len
    // counts 32-bit words.
    struct {
      xcb_input_event_mask_t head;
      uint32_t bits;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    // The checked form waits for the server's answer, so a refusal is known before a thread
    // exists.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_input_xi_select_events_checked(connection_, root, 1, &mask.head));
    if (error) {
      free(error);
      return false;
    }
    MoxStopKeys keys = ReadKeys();
    // A Control key held since before the watch began sends no new press and would otherwise be
    // missed. This reads keys before the next line moves it away.
    state_.SetControlDown(ControlKeysDown(keys.control));
    state_.SetKeys(std::move(keys));
    clicks_.SetButtonMap(ReadButtonMap());
    // Started last, because the setup above touches state_ without a lock.
    thread_ = std::thread([this] { Watch(); });
    return true;
  }

  void SetWindows(std::vector<uint32_t> windows) override {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_ = std::move(windows);
  }

  void SetStopButton(const MoxStopButton& button) override { clicks_.SetButton(button); }

  bool TookPress(uint64_t time) const override {
    // X times are 32 bits; Qt hands them over widened.
    return clicks_.Took(static_cast<uint32_t>(time));
  }

 private:
  MoxStopKeys ReadKeys() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // X key codes start at 8 or higher, so the count is at most 248 and fits the request's 8 bits.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<uint8_t>(count)),
        nullptr);
    // Empty lists mean that no key stops, until a mapping change has them read again.
    if (!reply) return {};
    MoxStopKeys keys = MoxFindStopKeys(xcb_get_keyboard_mapping_keysyms(reply),
                                       reply->keysyms_per_keycode, setup->min_keycode, count);
    free(reply);
    return keys;
  }

  std::vector<uint8_t> ReadButtonMap() {
    Reply<xcb_get_pointer_mapping_reply_t> reply(
        xcb_get_pointer_mapping_reply(connection_, xcb_get_pointer_mapping(connection_), nullptr));
    if (!reply) return {};
    const uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
    return std::vector<uint8_t>(map, map + xcb_get_pointer_mapping_map_length(reply.get()));
  }

  int ControlKeysDown(const std::vector<uint8_t>& control) {
    xcb_query_keymap_reply_t* reply =
        xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
    if (!reply) return 0;
    int down = 0;
    // The keymap holds one bit for each key code: code 37 is bit 5 of byte 4.
    for (uint8_t code : control)
      if (reply->keys[code / 8] & (1 << (code % 8))) ++down;
    free(reply);
    return down;
  }

  void Watch() {
    pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
      // The queue is emptied before each poll: waiting for a reply inside Handle can pull events
      // off the socket into xcb's queue, and poll would not report those.
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        Handle(event);
        free(event);
      }
      // A broken connection also yields no event; without this check poll could return at once,
      // over and over.
      if (xcb_connection_has_error(connection_)) return;
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
    }
  }

  void Handle(const xcb_generic_event_t* event) {
    // The top bit only marks events sent by another client.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
      if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request ==
          XCB_MAPPING_POINTER)
        clicks_.SetButtonMap(ReadButtonMap());
      else
        state_.SetKeys(ReadKeys());
      return;
    }
    if (type != XCB_GE_GENERIC) return;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != xinput_) return;
    if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
      Click(*reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event));
      return;
    }
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
    const auto keycode = static_cast<uint8_t>(raw->detail);
    // Press has to see each key press, as it counts the Control keys. The focus test needs server
    // round trips, so it comes last.
    if (generic->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
      state_.Release(keycode);
    } else if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS && state_.Press(keycode) &&
               FocusIsOurs()) {
      onStop_();
    }
  }

  void Click(const xcb_input_raw_button_press_event_t& press) {
    // Most presses end here, without a round trip to the server.
    const xcb_window_t window = clicks_.WindowToAsk(press.detail);
    if (window == XCB_WINDOW_NONE) return;
    int x = 0, y = 0;
    const bool over = PointerIn(window, &x, &y);
    if (clicks_.Press(press.detail, press.time, over, x, y)) onStop_();
  }

  // Whether the pointer is in `window` where no other window covers it: the windows it is
  // in, from the root down, take in that one. Gives the pointer's place in it.
  bool PointerIn(xcb_window_t window, int* x, int* y) {
    xcb_window_t at = root_;
    for (int depth = 0; depth < kDeepestWindow && at != XCB_WINDOW_NONE; ++depth) {
      Reply<xcb_query_pointer_reply_t> pointer(
          xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, at), nullptr));
      if (!pointer || !pointer->same_screen) return false;
      // Compared before going down to the child, so a pointer in a child of the wanted window
      // still counts.
      if (at == window) {
        *x = pointer->win_x;
        *y = pointer->win_y;
        return true;
      }
      at = pointer->child;
    }
    return false;
  }

  // Whether the input focus (or, when it follows the pointer, the window under it) is in
  // one of MoxPad's windows. Errors (a window gone meanwhile) answer no.
  bool FocusIsOurs() {
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    if (!focus) return false;
    xcb_window_t window = focus->focus;
    free(focus);
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT) {
      xcb_query_pointer_reply_t* pointer =
          xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
      window = pointer ? pointer->child : xcb_window_t{XCB_WINDOW_NONE};
      free(pointer);
    }
    // Copied so that SetWindows need not wait for the server queries below.
    std::vector<uint32_t> ours;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ours = windows_;
    }
    // The focus may be in a window nested inside a listed one, so the search climbs through the
    // parents up to the root.
    while (window != XCB_WINDOW_NONE && window != root_) {
      if (std::find(ours.begin(), ours.end(), window) != ours.end()) return true;
      xcb_query_tree_reply_t* tree =
          xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
      if (!tree) return false;
      window = tree->parent;
      free(tree);
    }
    return false;
  }

  xcb_connection_t* connection_;
  uint8_t xinput_;
  void (*onStop_)();
  MoxStopKeyState state_;
  MoxStopClickState clicks_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  // The read end is polled by Watch and the write end used by the destructor; -1 means not opened.
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<uint32_t> windows_;
};

}  // namespace

std::unique_ptr<TStopKeyWatch> TStopKeyWatch::Start(void (*onStop)()) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect reports failure through the connection's error state, not by null, and even a
  // failed connection must be disconnected.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
  xcb_input_xi_query_version_reply_t* version = nullptr;
  if (extension && extension->present)
    version = xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
  const bool usable = version && version->major_version >= 2;
  free(version);
  if (!usable) {
    xcb_disconnect(connection);
    return nullptr;
  }
  auto watch = std::make_unique<XcbStopKeyWatch>(connection, extension->major_opcode, onStop);
  // From here the watch owns the connection, so dropping it cleans up; the earlier exits
  // disconnect by themselves.
  if (!watch->Begin()) return nullptr;
  return watch;
}

#else

void MoxShowNow(QWidget* widget) {
  widget->repaint();
}

std::unique_ptr<TStopKeyWatch> TStopKeyWatch::Start(void (*)()) {
  return nullptr;
}

#endif
