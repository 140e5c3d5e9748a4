#pragma once
// A form and its controls as plain data, for TAutoIni's rules without a toolkit: a tree of
// FakeControl nodes that the walker hands out in order, each holding the value of its kind, and a
// form with a name and a place. Every setter call is journaled ("Name.SetText(...)").

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/auto_ini.h"

namespace tidra::testing {

struct FakeControl {
  // The fields in this order, as a test writes them; kind none: a container.
  FakeControl(std::string name = "", std::optional<TCheckControl> kind = std::nullopt,
              std::int32_t tag = 0, bool windowed = true, std::vector<FakeControl> controls = {},
              std::string text = "", bool checked = false, std::int32_t item_index = -1,
              std::int32_t color = 0, std::uint16_t hot_key = 0)
      : name(std::move(name)), kind(kind), tag(tag), windowed(windowed),
        controls(std::move(controls)), text(std::move(text)), checked(checked),
        item_index(item_index), color(color), hot_key(hot_key) {}

  std::string name;
  std::optional<TCheckControl> kind;
  std::int32_t tag;
  bool windowed;
  std::vector<FakeControl> controls;
  std::string text;
  bool checked;
  std::int32_t item_index;
  std::int32_t color;
  std::uint16_t hot_key;
};

class FakeForm : public ControlWalker, public FormWindow {
 public:
  // The owner's controls; without_owner: there is no owner at all; no_form: the owner is no form.
  FakeControl owner{"TidraMain"};
  bool without_owner = false;
  bool no_form = false;
  std::int32_t top = 0, left = 0, height = 0, width = 0;
  std::vector<std::string> journal;

  std::unique_ptr<FormControl> Owner() override {
    return without_owner ? nullptr : std::make_unique<Control>(owner, journal);
  }
  FormWindow* Form() override { return without_owner || no_form ? nullptr : this; }

  std::string Name() override { return owner.name; }
  std::int32_t Top() override { return top; }
  std::int32_t Left() override { return left; }
  std::int32_t Height() override { return height; }
  std::int32_t Width() override { return width; }
  void SetTop(std::int32_t v) override { Note("SetTop", std::to_string(top = v)); }
  void SetLeft(std::int32_t v) override { Note("SetLeft", std::to_string(left = v)); }
  void SetHeight(std::int32_t v) override { Note("SetHeight", std::to_string(height = v)); }
  void SetWidth(std::int32_t v) override { Note("SetWidth", std::to_string(width = v)); }

 private:
  class Control : public FormControl {
   public:
    Control(FakeControl& data, std::vector<std::string>& journal) : d_(data), journal_(journal) {}
    std::string Name() override { return d_.name; }
    std::int32_t Tag() override { return d_.tag; }
    std::optional<TCheckControl> Kind() override { return d_.kind; }
    bool IsWindowed() override { return d_.windowed; }
    std::vector<std::unique_ptr<FormControl>> Controls() override {
      std::vector<std::unique_ptr<FormControl>> controls;
      for (FakeControl& c : d_.controls) controls.push_back(std::make_unique<Control>(c, journal_));
      return controls;
    }
    std::string Text() override { return d_.text; }
    void SetText(const std::string& v) override { Note("SetText", d_.text = v); }
    bool Checked() override { return d_.checked; }
    void SetChecked(bool v) override { Note("SetChecked", (d_.checked = v) ? "1" : "0"); }
    std::int32_t ItemIndex() override { return d_.item_index; }
    void SetItemIndex(std::int32_t v) override { Note("SetItemIndex", std::to_string(d_.item_index = v)); }
    std::int32_t Color() override { return d_.color; }
    void SetColor(std::int32_t v) override { Note("SetColor", std::to_string(d_.color = v)); }
    std::uint16_t HotKey() override { return d_.hot_key; }
    void SetHotKey(std::uint16_t v) override { Note("SetHotKey", std::to_string(d_.hot_key = v)); }

   private:
    void Note(const char* call, const std::string& value) {
      journal_.push_back(d_.name + "." + call + "(" + value + ")");
    }
    FakeControl& d_;
    std::vector<std::string>& journal_;
  };

  void Note(const char* call, const std::string& value) {
    journal.push_back(owner.name + "." + call + "(" + value + ")");
  }
};

}  // namespace tidra::testing
