/*
 * Plays a scripted session's window commands against the main form and writes pictures of a window
 * as PNG files. PlayScript only posts a message to a hidden helper window, so the commands run
 * once the message loop takes it. PlayerProc then runs them in order through Play, logs the
 * outcome of each and destroys the helper. The grab command leads to SaveWindowPicture, which
 * copies the client area into a bitmap and hands its pixels to EncodePng.
 */
#include "ui/win32/script_player.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/app/scripted_session.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_ui.h"

namespace tidra::win32 {
namespace {

// The message that starts the script once the loop takes it.
constexpr UINT kPlayMessage = WM_APP + 1;

// The CRC that PNG prescribes, worked bit by bit without a table. The inversion at the start
// cancels the one at the end of an earlier call, so passing a previous result as crc continues it
// over further data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first, as PNG and the zlib checksum want it: 300 becomes 00 00 01 2C.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, but the checksum covers the type and the data, hence the
// joined body. type must have at least four characters.
void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBig32(out, Crc32(body.data(), body.size()));
}

// An RGB PNG whose image data is zlib's stored (uncompressed) blocks: no library needed, and the
// pictures are small.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint32_t* bgrx) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      // A pixel is 0x00RRGGBB, so 0x00112233 gives the bytes 11 22 33. Rows follow each other
      // without padding, which holds for 32-bit pixels.
      const std::uint32_t p = bgrx[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
      raw.push_back(static_cast<std::uint8_t>(p >> 16));
      raw.push_back(static_cast<std::uint8_t>(p >> 8));
      raw.push_back(static_cast<std::uint8_t>(p));
    }
  }
  // The two-byte zlib header; read as one big-endian number it must be divisible by 31, and 0x7801
  // = 30721 = 31 * 991.
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::size_t at = 0;
  do {
    // A stored block holds at most 65535 bytes because its length field has 16 bits. 70000 bytes
    // become blocks of 65535 and 4465, and only the second carries the final flag.
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    // The length, low byte first, then its complement as a check: 300 is written 2C 01 D3 FE.
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 over the unpacked bytes, not over the blocks. A single byte 5 gives a = 6 and b = 6,
  // stored as 00 06 00 06.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(z, (b << 16) | a);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  // Eight bits per sample, colour type 2 (RGB), then the standard compression and filter methods
  // and no interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

bool Play(Win32TidraMain& form, const std::string& command) {
  // A command is a verb, a space and the rest. Without a space, find gives npos, so the verb is
  // the whole command and the rest is empty.
  const std::size_t space = command.find(' ');
  const std::string verb = command.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : command.substr(space + 1);
  const std::string name = rest.substr(0, rest.find(' '));
  if (verb == "tick" || verb == "untick") {
    HWND box = form.Control(name);
    // Sets the state directly; BM_SETCHECK sends the form no click notification.
    if (box != nullptr) SendMessageW(box, BM_SETCHECK, verb == "tick" ? BST_CHECKED : BST_UNCHECKED, 0);
    return box != nullptr;
  }
  if (verb == "text") {
    // Everything after the first space behind the name is the text, inner spaces included. With no
    // such space the control is emptied.
    const std::size_t at = rest.find(' ');
    HWND edit = form.Control(name);
    if (edit != nullptr)
      SetWindowTextW(edit, WideFromUtf8(at == std::string::npos ? "" : rest.substr(at + 1)).c_str());
    return edit != nullptr;
  }
  if (verb == "click") {
    HWND button = form.Control(name);
    if (button != nullptr)
      SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    return button != nullptr;
  }
  if (verb == "close") {
    SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    return true;
  }
  // Takes the whole rest as the path, so a path may contain spaces.
  if (verb == "grab") return SaveWindowPicture(form.Handle(), rest);
  return false;
}

// Holds references, so the session and the form must both live until the script has been played.
struct Player {
  ScriptedSession& session;
  Win32TidraMain& form;
  std::function<bool()> quitting;
};

// A message-only window that waits for the start message.
LRESULT CALLBACK PlayerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kPlayMessage) {
    // The message carries ownership of the Player, which is freed when this block ends.
    std::unique_ptr<Player> player(reinterpret_cast<Player*>(lparam));
    for (const std::string& command : player->session.Commands()) {
      // Asked before each command, because an earlier one may have started the quit. The remaining
      // commands are then logged as skipped rather than dropped; an empty function means the
      // script runs through.
      if (player->quitting && player->quitting()) {
        player->session.LogCommand("skipped", command);
      } else {
        player->session.LogCommand(Play(player->form, command) ? "did" : "failed", command);
      }
    }
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void PlayScript(ScriptedSession& session, Win32TidraMain& window, std::function<bool()> quitting) {
  RegisterOwnClass(L"TidraScriptPlayer", nullptr);
  HWND player = CreateWindowExW(0, L"TidraScriptPlayer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (player == nullptr) return;
  SetWindowLongPtrW(player, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PlayerProc));
  auto state = std::make_unique<Player>(Player{session, window, std::move(quitting)});
  // On success the pointer now belongs to the queued message. On failure state still owns the
  // Player and frees it, and the helper window goes at once.
  if (PostMessageW(player, kPlayMessage, 0, reinterpret_cast<LPARAM>(state.get())))
    state.release();  // PlayerProc takes it over
  else
    DestroyWindow(player);
}

bool SaveWindowPicture(HWND window, const std::string& path) {
  RECT client{};
  if (!GetClientRect(window, &client)) return false;
  // A client rectangle starts at 0, 0, so right and bottom are the width and height. An empty
  // client area has no picture and gives false.
  const int width = client.right;
  const int height = client.bottom;
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top down
  info.bmiHeader.biPlanes = 1;
  // At 32 bits each row fills whole 4-byte units, so the bitmap has no row padding and EncodePng
  // can index it by width.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  bool ok = false;
  if (dc != nullptr && bitmap != nullptr) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    // What the window shows, copied from its own surface once every part has painted: Wine's
    // PrintWindow leaves out the children.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    HDC source = GetDC(window);
    ok = source != nullptr && BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
    if (source != nullptr) ReleaseDC(window, source);
    // GDI may still be holding drawing calls back; they must be carried out before the pixels are
    // read through bits.
    GdiFlush();
    // The bitmap has to leave the device context before it can be deleted. Its pixels stay
    // readable until DeleteObject.
    SelectObject(dc, old);
    if (ok) {
      const std::vector<std::uint8_t> png = EncodePng(width, height, static_cast<const std::uint32_t*>(bits));
      std::ofstream out(std::filesystem::path(WideFromUtf8(path)), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      // Flushing here brings a failed open or write into the result, which the stream's destructor
      // could not report.
      ok = static_cast<bool>(out.flush());
    }
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (dc != nullptr) DeleteDC(dc);
  return ok;
}

}  // namespace tidra::win32
