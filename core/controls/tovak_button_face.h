#pragma once
// The face of TTovakButton, the push button that paints itself, and its state rules, whatever
// toolkit shows the button: flat at rest, raised while the pointer is over it, sunken while
// pressed, framed in the window-text colour while it is the window's active button or holds the
// focus, with a dotted focus rectangle when it is both, and an embossed caption when disabled.
// A front-end's button derives from this and from its toolkit's push button (ui/qt/tovak_button.h),
// answers the questions below and hands the toolkit's notifications to it.

#include <string>

#include "core/controls/canvas.h"

namespace tidra {

// The three states of a paint request the face depends on.
struct TDrawState {
  bool Selected = false;  // pressed
  bool Disabled = false;
  bool Focus = false;  // holds the keyboard focus
};

class TovakButtonFace {
 public:
  virtual ~TovakButtonFace() = default;

  // The active-button notification: active is whether this is the window's active button. A real
  // change repaints at once; the same value again does nothing.
  void SetButtonStyle(bool active);
  // The pointer entered or left the button: a paint is asked for only when the look stored at
  // the last paint may be stale.
  void MouseEnter();
  void MouseLeave();

  // Paints the whole button on the canvas, which the caller has bound to the request's surface
  // for the call and unbinds whatever happens; the canvas's owner is the button.
  void DrawButton(TCanvas& canvas, const TDrawState& request);

 protected:
  bool IsDefault = false;    // the state SetButtonStyle last stored
  bool MouseInside = false;  // the pointer lay inside at the last paint; only DrawButton writes it

  // What the toolkit's button is. Screen coordinates.
  virtual int ButtonWidth() const = 0;
  virtual int ButtonHeight() const = 0;
  virtual TPoint ScreenOrigin() const = 0;  // the top left corner of the button on the screen
  virtual TPoint PointerPos() const = 0;
  virtual bool ButtonEnabled() const = 0;
  virtual std::string Caption() const = 0;  // cp932
  // Paints the button before returning; asks for a paint later.
  virtual void RepaintNow() = 0;
  virtual void Invalidate() = 0;
};

}  // namespace tidra
