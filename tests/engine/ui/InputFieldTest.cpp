/*
 * Drives a text field without a window, through clicks and injected keyboard input, and checks its
 * text, focus, submissions and label. The fixture builds a canvas with one field; input goes into
 * the EventSystem or TextInput singletons and takes effect when the runner steps, so the tests
 * inject first, step next and read last. Focus decides which field receives the text. SetText on a
 * field, by contrast, shows in its label without a step. The last test sends dropped file paths
 * through the same inject-and-step cycle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"

using namespace engine;

namespace {

class InputFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::Get().SetSize(720, 1280);
    GameObject* canvasObject = GameObject::Create("Canvas");
    canvasObject->AddComponent<RectTransform>();
    canvas = canvasObject->AddComponent<Canvas>();
    field = MakeField("Field", {0, 200});
    // The listener sits on this field alone, so a submission from a second field made by a test
    // would not show up in `submitted`.
    field->onSubmit.AddListener([this](const std::string& text) { submitted.push_back(text); });
  }

  InputField* MakeField(const std::string& name, glm::vec2 at) {
    GameObject* box = GameObject::Create(name, &canvas->gameObject()->transform());
    auto* rect = box->AddComponent<RectTransform>();
    rect->SetSizeDelta({400, 60});
    rect->SetAnchoredPosition(at);
    box->AddComponent<Image>("white");
    auto* f = box->AddComponent<InputField>();
    GameObject* label = GameObject::Create("Text", &box->transform());
    // The label is 380 wide inside a 400 wide box. The long-text test measures against that 380,
    // so the two must change together.
    label->AddComponent<RectTransform>()->SetSizeDelta({380, 50});
    f->textComponent = label->AddComponent<Text>("", 24);
    f->placeholder = "type here";
    return f;
  }

  // Takes canvas units, with the origin at the canvas centre, and converts them to screen
  // positions for the event system. Press and release are both sent before the single step, which
  // then handles the pair.
  void Click(glm::vec2 canvasPoint) {
    EventSystem::Get().PointerDown(canvas->CanvasToScreen(canvasPoint));
    EventSystem::Get().PointerUp(canvas->CanvasToScreen(canvasPoint));
    runner.Step();
  }

  // The runner is built from the engine, so the engine must be declared first: members are
  // constructed in declaration order and destroyed in reverse.
  Engine engine;
  HeadlessRunner runner{engine};
  Canvas* canvas = nullptr;
  InputField* field = nullptr;
  std::vector<std::string> submitted;
};

struct EditCase {
  const char* what;
  std::vector<std::string> typed;  // "\b" is a backspace
  std::string expected;
};

TEST_F(InputFieldTest, TypedTextAndBackspacesEditTheFocusedFieldByWholeCharacters) {
  const std::vector<EditCase> cases = {
      {"plain text", {"/home/", "me/song.mp3"}, "/home/me/song.mp3"},
      {"backspace takes the last byte of ASCII", {"abc", "\b"}, "ab"},
      {"backspace takes a whole two-byte character", {"caf\xC3\xA9", "\b"}, "caf"},
      {"backspace takes a whole four-byte character", {"x\xF0\x9F\x8E\xB5", "\b"}, "x"},
      {"backspace on an empty field does nothing", {"\b", "\b", "a"}, "a"},
      {"a pasted line break ends the line", {"first\nsecond"}, "first"},
      {"control characters are dropped, tabs become blanks", {"a\x01" "b\tc"}, "ab c"},
  };
  for (const EditCase& c : cases) {
    // One field serves all the cases, so its text is emptied first; otherwise the "ab" left by the
    // second case would lead the third.
    field->SetText("");
    field->Focus();
    for (const std::string& t : c.typed) {
      // An entry that is exactly "\b" becomes a backspace event; a "\b" inside a longer string
      // would be injected as text.
      if (t == "\b") {
        TextInput::Get().InjectBackspace();
      } else {
        TextInput::Get().InjectText(t);
      }
    }
    // The one step applies everything injected, in order: "abc" and then a backspace leaves "ab",
    // while two backspaces before "a" leave "a".
    runner.Step();
    EXPECT_EQ(field->text(), c.expected) << c.what;
  }
}

TEST_F(InputFieldTest, OnlyTheFocusedFieldGetsTextAndEnterSubmitsIt) {
  InputField* other = MakeField("Other", {0, -200});
  TextInput& input = TextInput::Get();
  std::vector<bool> active;
  input.onActiveChanged = [&](bool on) { active.push_back(on); };

  // Nothing focused: typing goes nowhere.
  input.InjectText("lost");
  // Text that arrives with no focused field is dropped, not kept for later: after the click below,
  // the field reads "one" and not "lostone".
  runner.Step();
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(other->text(), "");

  // A press gives the focus; the host's text entry switches on once.
  Click({0, 200});
  EXPECT_TRUE(field->isFocused());
  input.InjectText("one");
  // The submit follows the text within the same step, so the listener must see "one" already
  // applied.
  input.InjectSubmit();
  runner.Step();
  Click({0, -200});
  EXPECT_TRUE(other->isFocused());
  EXPECT_FALSE(field->isFocused());
  input.InjectText("two");
  runner.Step();
  EXPECT_EQ(field->text(), "one");
  EXPECT_EQ(other->text(), "two");
  EXPECT_EQ(submitted, std::vector<std::string>{"one"});

  // A field that goes away takes its focus with it; the text entry switches off.
  other->gameObject()->SetActive(false);
  // Read before any step: deactivating the object clears the focus at once.
  EXPECT_EQ(input.focused(), nullptr);
  input.InjectText("three");
  runner.Step();
  EXPECT_EQ(other->text(), "two");
  // Two entries for the whole test: moving the focus from one field to the other reports nothing,
  // because text entry stays on.
  EXPECT_EQ(active, (std::vector<bool>{true, false}));
}

TEST_F(InputFieldTest, ALongTextKeepsItsEndInViewAndAnEmptyOneShowsThePlaceholder) {
  Text* label = field->textComponent.Get();
  runner.Step();
  EXPECT_EQ(label->text(), "type here");
  const std::string longPath = "/home/someone/Music/an album with a long name/disc one/07 a song with a long title.flac";
  field->SetText(longPath);
  const std::string shown = label->text();
  EXPECT_LT(shown.size(), longPath.size());
  EXPECT_EQ(shown.rfind("\xE2\x80\xA6", 0), 0u) << shown;  // the ellipsis stands for the cut start
  EXPECT_NE(shown.find("title.flac"), std::string::npos) << shown;
  EXPECT_LE(label->preferredWidth(), 380.0f);
  // The cut is as small as the width allows: one more character would not fit.
  const std::string tail = shown.substr(3);
  // The ellipsis takes three bytes in UTF-8, which is why three were cut from the front. The path
  // is ASCII, so going back one more byte adds exactly one character.
  const std::string oneMore = "\xE2\x80\xA6" + longPath.substr(longPath.size() - tail.size() - 1);
  label->SetText(oneMore);
  // The bound allows for a caret: the longer line has to exceed 380 less the width of "|", so a
  // field that reserves that width for its caret still passes.
  const float caret = static_cast<float>(FontLibrary::Get().MeasureLine("|", 24, label->fontStyle()).x);
  EXPECT_GT(label->preferredWidth(), 380.0f - caret);
}

TEST_F(InputFieldTest, DroppedFilesWaitForTheNextInputStepAndAreTakenOnce) {
  TextInput& input = TextInput::Get();
  input.InjectDrop("/music/a.ogg");
  input.InjectDrop("/music/b.flac");
  input.InjectDrop("");
  EXPECT_FALSE(input.HasDroppedFiles()) << "delivered at the input step, like pointer events";
  runner.Step();
  // The empty path is left out, and the others keep the order in which they came.
  EXPECT_EQ(input.TakeDroppedFiles(), (std::vector<std::string>{"/music/a.ogg", "/music/b.flac"}));
  EXPECT_TRUE(input.TakeDroppedFiles().empty());
  // A flood of files is bounded.
  for (size_t i = 0; i < TextInput::kMaxDropped + 10; ++i) input.InjectDrop("/f" + std::to_string(i));
  runner.Step();
  // Ten paths over the limit go in, and the count stops at the limit.
  EXPECT_EQ(input.TakeDroppedFiles().size(), TextInput::kMaxDropped);
}

}  // namespace
